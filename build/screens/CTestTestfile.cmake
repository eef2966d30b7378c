# CMake generated Testfile for 
# Source directory: /work/main/screens
# Build directory: /work/main/build/screens
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
