# Sources of the download pipeline that work on the main window (bookshelf, queue, workers,
# progress timer, writer).
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pipeline_stubs.cpp)
