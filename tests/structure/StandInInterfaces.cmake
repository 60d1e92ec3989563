# The interface headers of each platform stand-in: what the other stand-ins may
# include of it (its test hooks aside). A header not listed is private.
set(interface_Kernel Kernel.h KernelClock.h)
set(interface_Modules Modules.h)
set(interface_Window Window.h WindowPicture.h)
set(interface_Direct3D9 Direct3D9.h)
set(interface_Gdi Dib.h Font.h GdiBlit.h)
set(interface_Audio Audio.h)
set(interface_Input Input.h)
set(interface_Media Media.h DirectShow.h)

# The stand-ins: the folders of the platform directory, by name.
function(list_stand_ins platform_dir out)
  file(GLOB entries LIST_DIRECTORIES true ${platform_dir}/*)
  set(names)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      get_filename_component(name ${entry} NAME)
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
