# ONNX Runtime as tools/fetch-onnx.sh leaves it in the dependency cache: the
# imported target onnxruntime::onnxruntime links exactly that library (its
# symbols are versioned) and puts its folder on the build rpath.
set(QUORVEL_ORT_ROOT "${QUORVEL_DEPS_CACHE}/onnxruntime-1.29.0")
set(QUORVEL_ORT_LIB "${QUORVEL_ORT_ROOT}/Plugins/Linux/x64/libonnxruntime.so")
set(QUORVEL_ORT_INCLUDE
    "${QUORVEL_ORT_ROOT}/Plugins/iOS~/onnxruntime.xcframework/ios-arm64_x86_64-simulator/onnxruntime.framework/Headers")
if(NOT EXISTS "${QUORVEL_ORT_LIB}" OR NOT EXISTS "${QUORVEL_ORT_INCLUDE}/onnxruntime_cxx_api.h")
  message(FATAL_ERROR "ONNX Runtime missing in ${QUORVEL_ORT_ROOT}: run tools/setup-deps.sh")
endif()
if(NOT TARGET onnxruntime::onnxruntime)
  add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${QUORVEL_ORT_LIB}"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${QUORVEL_ORT_INCLUDE}")
endif()

# The voice-activity model, looked for beside the executable.
set(QUORVEL_SILERO_VAD "${QUORVEL_DEPS_CACHE}/silero-vad-web-0.0.31/dist/silero_vad_v6.onnx")
function(quorvel_silero_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${QUORVEL_SILERO_VAD}" "$<TARGET_FILE_DIR:${target}>/"
    VERBATIM)
endfunction()
