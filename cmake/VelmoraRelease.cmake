# The release's date, from the newest entry of the package's changelog, so
# the AppStream release and the manual pages carry the date the changelog
# gives and never one of their own:
#   VELMORA_RELEASE_DATE   2026-12-13
#   VELMORA_RELEASE_MONTH  December 2026
#   VELMORA_RELEASE_EPOCH  its midnight UTC in seconds since 1970 (SOURCE_DATE_EPOCH)
file(STRINGS "${PROJECT_SOURCE_DIR}/resources/debian/changelog" _velmora_trailers REGEX "^ -- ")
list(GET _velmora_trailers 0 _velmora_newest)
if(NOT _velmora_newest MATCHES ", +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "resources/debian/changelog: no date in \"${_velmora_newest}\"")
endif()
set(_velmora_day "${CMAKE_MATCH_1}")
set(_velmora_year "${CMAKE_MATCH_3}")
set(_velmora_abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(_velmora_months January February March April May June July August September October November December)
list(FIND _velmora_abbreviations "${CMAKE_MATCH_2}" _velmora_month)
list(GET _velmora_months ${_velmora_month} _velmora_month_name)
math(EXPR _velmora_month "${_velmora_month} + 1")
if(_velmora_month LESS 10)
  set(_velmora_month "0${_velmora_month}")
endif()
if(_velmora_day LESS 10)
  set(_velmora_day "0${_velmora_day}")
endif()
set(VELMORA_RELEASE_DATE "${_velmora_year}-${_velmora_month}-${_velmora_day}")
set(VELMORA_RELEASE_MONTH "${_velmora_month_name} ${_velmora_year}")
# Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days
# algorithm run backwards), in whole-number arithmetic as math() has it.
set(_velmora_y ${_velmora_year})
if(_velmora_month LESS_EQUAL 2)
  math(EXPR _velmora_y "${_velmora_year} - 1")
endif()
math(EXPR _velmora_era "${_velmora_y} / 400")
math(EXPR _velmora_yoe "${_velmora_y} - ${_velmora_era} * 400")
math(EXPR _velmora_mp "(${_velmora_month} + 9) % 12")
math(EXPR _velmora_doy "(153 * ${_velmora_mp} + 2) / 5 + ${_velmora_day} - 1")
math(EXPR _velmora_doe "${_velmora_yoe} * 365 + ${_velmora_yoe} / 4 - ${_velmora_yoe} / 100 + ${_velmora_doy}")
math(EXPR VELMORA_RELEASE_EPOCH "(${_velmora_era} * 146097 + ${_velmora_doe} - 719468) * 86400")
