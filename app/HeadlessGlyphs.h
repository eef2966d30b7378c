// The desktop's text rasteriser for headless runs (kept apart so that the
// runner itself includes no Qt header).
#pragma once

#include <memory>

#include "platform/TextCodec.h"
#include "platform/TextRasterizer.h"

namespace kobre::app {

// Qt's rasteriser with the desktop's font substitutions. Without a GUI
// application (the `kobre --headless` command) one is made on Qt's offscreen
// platform, which needs no display, and kept for the life of the process.
std::unique_ptr<platform::TextRasterizer> makeDesktopGlyphs(platform::TextCodec& codec);

}  // namespace kobre::app
