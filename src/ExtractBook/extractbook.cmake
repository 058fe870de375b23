# extractbook: TExtractBook and the book folder routines, on the package reader, the platform's
# file services and the progress dialog. The dialog's layout and the caption text are resources
# in OBJECT libraries; programs that link extractbook link quivo_layouts and InfoDef themselves,
# since resources in an archive never reach the program.
add_library(extractbook STATIC ${CMAKE_CURRENT_LIST_DIR}/ExtractBook.cpp)
target_include_directories(extractbook PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(extractbook PUBLIC bookformat platform ProgressDlg InfoDef)
