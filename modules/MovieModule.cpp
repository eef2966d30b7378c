// kobre-movie.so: MovieDecoder behind the movie table.
#include "modules/ModuleTables.h"

const kobre::modules::MovieModule* kobre_movie_module() {
  // Built once on the first call; kBuild lets the program refuse a module from another build.
  static const kobre::modules::MovieModule table{kobre::modules::kBuild, &kobre::makeMovieStream,
                                                 &kobre::decodeMovieAudio};
  return &table;
}
