# The instrument object's tests link km_plugin; the bundle checks run Debian's LV2 tools and
# kmhost on kestomar.lv2.
target_link_libraries(km_tests_plugin PRIVATE km_plugin)
