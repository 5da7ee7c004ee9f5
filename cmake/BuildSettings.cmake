# Deployment settings supplied at build time. They stand in for values that
# must never be written into the source. Empty defaults: an empty value turns
# the feature that needs it off.
set(_talvoro_settings
  TALVORO_PROD_API_URL              "Production API base URL (https, no path)"
  TALVORO_PROD_AUTH_URL             "Production auth service URL (https, no path)"
  TALVORO_PROD_AUTH_PUBLISHABLE_KEY "Production auth service publishable key"
  TALVORO_PROD_API_KEY              "Production client API key"
  TALVORO_PROD_REALTIME_URL         "Production realtime WebSocket URL (wss)"
  TALVORO_PROD_IMAGES_URL           "Production image host base URL (ends with /)"
  TALVORO_REPORT_DSN                "Crash and problem report DSN"
  TALVORO_UPDATE_MANIFEST_URL       "Update manifest address"
  TALVORO_UPDATE_PUBLIC_KEY         "Trusted update signing public key"
  TALVORO_SHARE_LINK_HOST           "Host of shared links"
  TALVORO_WEB_SITE                  "Domain name of the product's web site"
)
list(LENGTH _talvoro_settings _n)
math(EXPR _last "${_n} - 1")
set(TALVORO_BUILD_SETTINGS_BODY "")
foreach(i RANGE 0 ${_last} 2)
  math(EXPR j "${i} + 1")
  list(GET _talvoro_settings ${i} var)
  list(GET _talvoro_settings ${j} doc)
  set(${var} "" CACHE STRING "${doc}")
  # Turn TALVORO_PROD_API_URL into prodApiUrl.
  string(REGEX REPLACE "^TALVORO_" "" short "${var}")
  string(TOLOWER "${short}" short)
  string(REGEX REPLACE "_([a-z])" ";\\1" parts "${short}")
  set(ident "")
  set(first TRUE)
  foreach(p IN LISTS parts)
    if(first)
      set(ident "${p}")
      set(first FALSE)
    else()
      string(SUBSTRING "${p}" 0 1 head)
      string(SUBSTRING "${p}" 1 -1 tail)
      string(TOUPPER "${head}" head)
      set(ident "${ident}${head}${tail}")
    endif()
  endforeach()
  string(REPLACE "\\" "\\\\" value "${${var}}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(APPEND TALVORO_BUILD_SETTINGS_BODY "// ${doc}\ninline constexpr char const* ${ident} = \"${value}\";\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/talvoro/build_settings.h @ONLY)
