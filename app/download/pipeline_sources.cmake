# Sources of the download pipeline that work on the main window (bookshelf, queue, workers,
# progress timer, writer).
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/worker_plan_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chapter_workers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bookshelf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_button.cpp)
