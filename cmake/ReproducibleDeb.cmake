# ReproducibleDeb.cmake -- run by CPack after it has written the Debian package: packs
# the same files again with dpkg-deb, which sorts the archive's members, gives them root
# as owner and stamps the archives and every file with SOURCE_DATE_EPOCH (files are
# set to it), so that two builds of one commit give the same bytes. CPack alone
# stamps the time of the build.
#
# SOURCE_DATE_EPOCH comes from the environment, else from the date of the source tree's
# last commit; a tree without either keeps CPack's package as it is.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(
    COMMAND git -C "${CPACK_KV_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No SOURCE_DATE_EPOCH and no git history: the package keeps the build's times")
  return()
endif()

foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # The permissions are the install rules', whatever the umask of the build, and every
  # file bears the one date, even one made before the last commit.
  execute_process(COMMAND chmod -R go-w,a+rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find "${tree}" -exec touch --no-dereference --date=@${epoch} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
            dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
