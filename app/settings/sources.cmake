# Sources of the settings page and the start-up checks.
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browse_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unsaved_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_text.cpp)
