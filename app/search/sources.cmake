# Sources of the search pages (results, keyword search, genres, covers, details window).
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/search_stubs.cpp)
