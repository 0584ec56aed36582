# Speech recognition back end: pocketsphinx 5prealpha with the US English model (Debian's
# libpocketsphinx-dev, libsphinxbase-dev, pocketsphinx-en-us). Debian's sphinxbase.pc names an include
# folder that does not exist, so the interface target is put together here by hand. Without the
# library the program still builds; speech input then reports the recognizer as unavailable.

find_path(OVALIN_POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx)
find_path(OVALIN_SPHINXBASE_INCLUDE_DIR sphinxbase/cmd_ln.h
    PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} /usr/local/include)
find_library(OVALIN_POCKETSPHINX_LIBRARY pocketsphinx)
find_library(OVALIN_SPHINXBASE_LIBRARY sphinxbase)
set(OVALIN_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model" CACHE PATH
    "Folder holding the pocketsphinx en-us model (en-us/en-us, en-us/en-us.lm.bin, en-us/cmudict-en-us.dict)")

if(OVALIN_POCKETSPHINX_INCLUDE_DIR AND OVALIN_SPHINXBASE_INCLUDE_DIR
        AND OVALIN_POCKETSPHINX_LIBRARY AND OVALIN_SPHINXBASE_LIBRARY)
    if(NOT TARGET Ovalin::Pocketsphinx)
        add_library(Ovalin::Pocketsphinx INTERFACE IMPORTED)
        set_target_properties(Ovalin::Pocketsphinx PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES
                "${OVALIN_POCKETSPHINX_INCLUDE_DIR};${OVALIN_SPHINXBASE_INCLUDE_DIR};${OVALIN_SPHINXBASE_INCLUDE_DIR}/sphinxbase"
        )
    endif()
    # Headers only: the recognizer loads the library by its soname with the first recognition
    # (OVALIN_POCKETSPHINX_SONAME), so that a start which asks for no speech does not load it and the
    # libraries it brings.
    target_link_libraries(ovalin_core PUBLIC Ovalin::Pocketsphinx)
    file(REAL_PATH "${OVALIN_POCKETSPHINX_LIBRARY}" _orlo_ps_real)
    get_filename_component(_orlo_ps_soname "${_orlo_ps_real}" NAME)
    string(REGEX REPLACE "^(lib[^.]+\\.so\\.[0-9]+).*$" "\\1" _orlo_ps_soname "${_orlo_ps_soname}")
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/OrloPocketsphinxRecognizer.cpp
        TARGET_DIRECTORY ovalin_core
        PROPERTIES COMPILE_DEFINITIONS "OVALIN_POCKETSPHINX_SONAME=\"${_orlo_ps_soname}\"")
    target_compile_definitions(ovalin_core PRIVATE
        OVALIN_HAVE_POCKETSPHINX=1
        OVALIN_POCKETSPHINX_MODEL_DIR="${OVALIN_POCKETSPHINX_MODEL_DIR}")
    message(STATUS "Speech recognition: pocketsphinx (${OVALIN_POCKETSPHINX_LIBRARY})")
else()
    message(STATUS "Speech recognition: pocketsphinx not found; speech input will report it unavailable")
endif()
