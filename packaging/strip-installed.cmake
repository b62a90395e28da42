# Runs at install time, after everything is in place: strips the application and the plug-ins'
# shared objects when the install asks for stripped binaries.
if(CMAKE_INSTALL_DO_STRIP AND TAVREL_STRIP)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE objects "${root}/lib/vst3/Tavrel Synth.vst3/*.so" "${root}/lib/lv2/Tavrel Synth.lv2/*.so")
    foreach(f IN LISTS objects)
        execute_process(COMMAND "${TAVREL_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${f}"
            RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "could not strip ${f}")
        endif()
    endforeach()
    execute_process(COMMAND "${TAVREL_STRIP}" --remove-section=.comment --remove-section=.note "${root}/bin/tavrel-synth"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${root}/bin/tavrel-synth")
    endif()
endif()
