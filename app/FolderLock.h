// The lock on the folder a run writes its files to (settings, saves,
// Read.dat, JoyPad.inp): two programs never write one folder's files at
// once. Headless runs and the desktop both take it.
#pragma once

#include <ostream>
#include <string>

#include "platform/posix/InstanceLock.h"
#include "platform/posix/PosixFileSystem.h"

namespace kobre::app {

// Makes the write folder of files when missing and locks it. Once held,
// temporaries that killed writes left there are removed (no other run can
// be writing them). folder receives the folder's path.
platform::InstanceLock::Result lockWriteFolder(platform::PosixFileSystem& files,
                                               platform::InstanceLock& lock, std::string& folder);

// The desktop's step: locks the folder the game in gameFolder writes to.
// False when another run holds it (a line on err says so); a lock that
// cannot be made is reported on err and the game starts anyway.
bool lockDesktopFolder(const std::string& gameFolder, platform::InstanceLock& lock,
                       std::ostream& err);

}  // namespace kobre::app
