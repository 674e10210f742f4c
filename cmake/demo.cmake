# Copies the demo game directory into the build tree, once: a sysop's edits
# there survive rebuilds.
if(NOT EXISTS "${DST}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
