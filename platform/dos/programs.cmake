# The genuine DOS programs of the table in programs.cmake, from the same sources as the host's.
enable_language(ASM)

add_library(dos_platform STATIC
    ${PLATFORM_SOURCES}
    platform/dos/bios.cpp
    platform/dos/dos.cpp
    platform/dos/files.cpp
    platform/dos/fpu.cpp
    platform/dos/intr.S
    platform/dos/memory.cpp
    platform/dos/processes.cpp
    platform/dos/regs.cpp
    platform/dos/screen_log.cpp)

add_library(dos_stages STATIC ${INSTALL_SOURCES})
target_link_libraries(dos_stages PUBLIC dos_platform)
# The installer's stages wait on the user, not on the processor: at GCC's smallest, so that the
# installer keeps as little as it can of the memory its archiver needs.
target_compile_options(dos_stages PRIVATE -Oz)

set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)

# FILE in build/dos, NAME.elf for nm and objdump in build/dos/bin; budget is the most
# bytes the file may have, checked when it links.
function(dos_program target file budget)
	get_filename_component(name ${file} NAME_WE)
	add_executable(${target} platform/dos/start.S platform/dos/start.cpp ${ARGN})
	set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}.elf
	    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
	target_link_options(${target} PRIVATE -T ${DOS_LINKER_SCRIPT}
	    -Wl,--defsym=__size_budget=${budget})
	add_custom_command(TARGET ${target} POST_BUILD
	    COMMAND objcopy -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${file}
	    BYPRODUCTS ${CMAKE_BINARY_DIR}/${file})
endfunction()

# The archiver's file services: each a DOS call and its error, smallest as a call of its own.
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/files.cpp TARGET_DIRECTORY dos_platform
    PROPERTIES COMPILE_OPTIONS "-Oz;-fno-inline")

set(KIT_PLATFORM dos_platform)
set(KIT_STAGES dos_stages)
include(programs.cmake)

# LHA.EXE smaller than -Os alone makes it: GCC's copies of jumps and loops cost here more than
# they win.
target_compile_options(dos_lha PRIVATE -fno-tree-loop-optimize -fno-tree-switch-conversion
    -fno-thread-jumps -fno-expensive-optimizations -fno-code-hoisting -fno-shrink-wrap)
# Its command line and names, run once an entry, at GCC's smallest: not the decoding core's speed.
set_source_files_properties(${PROJECT_SOURCE_DIR}/lha/main.cpp ${PROJECT_SOURCE_DIR}/lha/names.cpp
    TARGET_DIRECTORY dos_lha PROPERTIES COMPILE_OPTIONS "-Oz")
