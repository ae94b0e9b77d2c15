# The fuzz targets, shared by the in-tree clang build (PONDRA_BUILD_FUZZ) and the standalone one.
# Expects SERVER_DIR (the wire format is its sibling folder); builds with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
set(PONDRA_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
add_library(pondra_fuzz_server_code STATIC
  ${SERVER_DIR}/../wire/utf8.cpp
  ${SERVER_DIR}/../wire/cbor_head.cpp
  ${SERVER_DIR}/../wire/cbor_guard.cpp
  ${SERVER_DIR}/../wire/websocket_framing.cpp
  ${SERVER_DIR}/../wire/room_protocol.cpp
  ${SERVER_DIR}/http/request_head.cpp
  ${SERVER_DIR}/rooms/frame_codec.cpp
  ${SERVER_DIR}/rooms/room_service.cpp
  ${SERVER_DIR}/rooms/room_budgets.cpp
  ${SERVER_DIR}/records/user_record.cpp)
target_include_directories(pondra_fuzz_server_code PUBLIC ${SERVER_DIR} ${SERVER_DIR}/..)
target_link_libraries(pondra_fuzz_server_code PUBLIC nlohmann_json::nlohmann_json spdlog::spdlog)
target_compile_options(pondra_fuzz_server_code PRIVATE -fsanitize=fuzzer-no-link,address,undefined -g -O1)
target_link_options(pondra_fuzz_server_code PUBLIC -fsanitize=address,undefined)
foreach(target fuzz_frame_decoder fuzz_record_body fuzz_websocket_frames fuzz_request_head)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_compile_options(${target} PRIVATE ${PONDRA_FUZZ_FLAGS})
  target_link_options(${target} PRIVATE ${PONDRA_FUZZ_FLAGS})
  target_link_libraries(${target} PRIVATE pondra_fuzz_server_code)
endforeach()
target_link_libraries(fuzz_request_head PRIVATE Boost::headers)  # Beast's parser, the reference
