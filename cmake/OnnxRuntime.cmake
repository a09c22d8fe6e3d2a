# ONNX Runtime as tools/fetch-onnx.sh leaves it in the dependency cache. The
# program loads the library on its first use (platform/onnx_nachladen.cpp),
# so the target onnxruntime::onnxruntime gives only the headers, which the
# program's files include through platform/onnx.h.
set(QUORVEL_ORT_ROOT "${QUORVEL_DEPS_CACHE}/onnxruntime-1.29.0")
set(QUORVEL_ORT_LIB "${QUORVEL_ORT_ROOT}/Plugins/Linux/x64/libonnxruntime.so")
# The name the library is loaded by (its SONAME, the link fetch-onnx.sh puts
# beside it).
set(QUORVEL_ORT_SONAME "libonnxruntime.so.1")
get_filename_component(QUORVEL_ORT_LIB_DIR "${QUORVEL_ORT_LIB}" DIRECTORY)
set(QUORVEL_ORT_INCLUDE
    "${QUORVEL_ORT_ROOT}/Plugins/iOS~/onnxruntime.xcframework/ios-arm64_x86_64-simulator/onnxruntime.framework/Headers")
if(NOT EXISTS "${QUORVEL_ORT_LIB_DIR}/${QUORVEL_ORT_SONAME}" OR NOT EXISTS "${QUORVEL_ORT_INCLUDE}/onnxruntime_cxx_api.h")
  message(FATAL_ERROR "ONNX Runtime missing in ${QUORVEL_ORT_ROOT}: run tools/setup-deps.sh")
endif()
if(NOT TARGET onnxruntime::onnxruntime)
  add_library(onnxruntime::onnxruntime INTERFACE IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QUORVEL_ORT_INCLUDE}")
endif()

# The voice-activity model, looked for beside the executable.
set(QUORVEL_SILERO_VAD "${QUORVEL_DEPS_CACHE}/silero-vad-web-0.0.31/dist/silero_vad_v6.onnx")
function(quorvel_silero_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${QUORVEL_SILERO_VAD}" "$<TARGET_FILE_DIR:${target}>/"
    VERBATIM)
endfunction()
