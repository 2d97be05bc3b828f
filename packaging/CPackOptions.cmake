# Read by cpack before it packs: every file in the package gets the release's date as its time,
# unless the caller chose a time with SOURCE_DATE_EPOCH.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_PILEWORK_RELEASE_EPOCH}")
endif()
