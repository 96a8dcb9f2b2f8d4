# escape_html(VARIABLE): VARIABLE's text as HTML shows it, in an element or
# in a quoted attribute: & < > and " stand for themselves. Both pages'
# scripts include it.
function(escape_html variable)
    set(text "${${variable}}")
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()
