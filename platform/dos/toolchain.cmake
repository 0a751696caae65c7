# Real-mode MS-DOS programs from the ordinary g++: 16-bit code, tiny model, no library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(MORVALON_DOS ON)

# -march=i386 keeps gcc from SSE2; -m16 defines what -m32 does, hence PLATFORM_DOS.
set(DOS_CODE_FLAGS "-m16 -march=i386 -Os -ffreestanding -nostdinc -fno-exceptions -fno-rtti -fno-pie -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -fcf-protection=none -mpreferred-stack-boundary=2 -mregparm=3 -malign-data=abi -fomit-frame-pointer -ffunction-sections -fdata-sections -DPLATFORM_DOS=1")
set(CMAKE_CXX_FLAGS_INIT "${DOS_CODE_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386 -DPLATFORM_DOS=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -march=i386 -nostdlib -static -no-pie -Wl,--nmagic -Wl,--build-id=none -Wl,--orphan-handling=error -Wl,--gc-sections -Wl,--no-warn-rwx-segments")
