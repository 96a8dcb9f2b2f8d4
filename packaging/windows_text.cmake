# Notepad before Windows 10's shows a text file as lines only when they end
# in CR LF, and reads it as UTF-8 only after a byte-order mark.

# Makes the text in VARIABLE Windows text.
function(assignops_windows_string variable)
    set(text "${${variable}}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    if(text MATCHES "[^\t\r\n -~]")
        string(ASCII 239 187 191 byte_order_mark)
        string(PREPEND text "${byte_order_mark}")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# OUTPUT, INPUT as Windows text, is written when CMake configures; an edit
# of INPUT makes the next build configure again, so that the zip never holds
# an older copy.
function(assignops_windows_text input output)
    file(READ ${input} text)
    assignops_windows_string(text)
    file(WRITE ${output} "${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
