# The LZH encoding core's sources, for every build that links them. Its CRC-16 is the
# decoding core's (lha/crc16.cpp, in LHA_CORE_SOURCES): link both, or list that file too.
set(PACK_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/huffman_build.cpp
    ${CMAKE_CURRENT_LIST_DIR}/match.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parse_lazy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parse_optimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
