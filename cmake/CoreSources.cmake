# Every portable source of the core. The Win32 layer (app/, platform/win32/)
# is compiled by the second tree.
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../platform/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../engine/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../encoders/*.cpp)
list(FILTER CORE_SOURCES EXCLUDE REGEX "/win32/")
