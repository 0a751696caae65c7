# The LZH format's sources: its methods, DOS time and CRC-16, which the decoding and the encoding
# cores both link.
set(LZH_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crc16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crc16_fold.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dos_time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/methods.cpp)
