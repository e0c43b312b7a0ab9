# The image decoder tests read and set Qt's process-wide image allocation limit.
target_link_libraries(${name} PRIVATE Qt6::Gui)
