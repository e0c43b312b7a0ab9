# The golden-image tests read and write PNGs with QImage.
target_link_libraries(engine_raster_tests PRIVATE Qt6::Gui)
