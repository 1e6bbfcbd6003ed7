# Every portable source of the core. Win32-only code lives in win32/ folders
# and is compiled by the second tree.
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/encoders/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/win32/")
