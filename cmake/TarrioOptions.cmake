# One INTERFACE target carries the language level, warnings and Qt defines
# shared by every library, executable, test and benchmark of the tree.
add_library(tarrio_options INTERFACE)
target_compile_features(tarrio_options INTERFACE cxx_std_20)
target_compile_options(tarrio_options INTERFACE -Wall -Wextra -Wpedantic)
if(TARRIO_WERROR)
    target_compile_options(tarrio_options INTERFACE -Werror)
endif()
target_compile_definitions(tarrio_options INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

if(TARRIO_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(tarrio_options INTERFACE ${_san})
    target_link_options(tarrio_options INTERFACE ${_san})
endif()

if(TARRIO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TARRIO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14 "
            "(apt-get install clang-14 libclang-rt-14-dev)")
    endif()
    # Every library is instrumented for coverage; the targets link libFuzzer's
    # main (fuzz/CMakeLists.txt). Any sanitizer report ends the run.
    set(_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(tarrio_options INTERFACE ${_fuzz})
    target_link_options(tarrio_options INTERFACE -fsanitize=address,undefined)
endif()
