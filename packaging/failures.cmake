# The checks of the packaging tests: every disagreement is noted and all are
# reported together at the end, not only the first.
#   fail_unless(message condition...)  notes the message unless it holds;
# the test then reports `failures` as it sees fit.
set(failures)
function(fail_unless failure)
  if(NOT (${ARGN}))
    list(APPEND failures "${failure}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()
