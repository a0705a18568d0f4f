# Sources of the search pages (results, keyword search, genres, covers, details window).
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/book_page_counts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/category_browse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/details_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyword_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/result_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/results.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_addresses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_jobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skin_pictures.cpp)
