# The LHA decoding core's sources, for every build that links them. It stands on the format's
# own sources (lzh/sources.cmake, LZH_SOURCES): list those too.
set(LHA_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/header.cpp
    ${CMAKE_CURRENT_LIST_DIR}/huffman.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lh1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lh5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lh5_fast.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lzss.cpp)
