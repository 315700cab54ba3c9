# Benchmarks of widget-side code link the widget library as well.
if(TARGET bench_MediaScan)
  target_link_libraries(bench_MediaScan PRIVATE qvui)
endif()
if(TARGET bench_ScenePanel)
  target_link_libraries(bench_ScenePanel PRIVATE qvui)
endif()
