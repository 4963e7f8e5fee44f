# Runs the real whisper-cli on both tiny models and checks what the application relies on:
# exit code 0, the segments on standard output in whisper-cli's format, and the three
# transcript files. Inputs: MAKE_TINY_MODEL, WHISPER_CLI, FFMPEG, WORK_DIR.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Three seconds of a tone in the application's own WAV layout: 16 kHz, two channels.
set(wav "${WORK_DIR}/tone.wav")
run("${FFMPEG}" -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=3
    -ar 16000 -ac 2 -c:a pcm_s16le "${wav}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make the test WAV (${rc}): ${err}")
endif()

set(expected_stdout
  "[00:00:00.000 --> 00:00:01.000]   Tiny test model.\n[00:00:01.500 --> 00:00:02.500]   Meaningless text.\n")
set(expected_txt " Tiny test model.\n Meaningless text.\n")
set(expected_srt
  "1\n00:00:00,000 --> 00:00:01,000\n Tiny test model.\n\n2\n00:00:01,500 --> 00:00:02,500\n Meaningless text.\n\n")
set(expected_vtt
  "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n Tiny test model.\n\n00:00:01.500 --> 00:00:02.500\n Meaningless text.\n\n")

set(failures "")
foreach(kind multilingual english)
  set(model "${WORK_DIR}/ggml-${kind}.bin")
  run("${MAKE_TINY_MODEL}" --${kind} "${model}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make-tiny-model --${kind} failed (${rc}): ${err}")
  endif()
  # The same bytes every time: tests that compare transcripts depend on it.
  run("${MAKE_TINY_MODEL}" --${kind} "${model}.again")
  file(SHA256 "${model}" first)
  file(SHA256 "${model}.again" second)
  if(NOT first STREQUAL second)
    string(APPEND failures "${kind}: make-tiny-model is not deterministic\n")
  endif()

  set(base "${WORK_DIR}/out-${kind}")
  run("${WHISPER_CLI}" -m "${model}" -f "${wav}" -l en -otxt -osrt -ovtt -of "${base}")
  if(NOT rc EQUAL 0)
    string(APPEND failures "${kind}: whisper-cli exited with ${rc}\n${err}\n")
    continue()
  endif()
  # whisper-cli starts its standard output with an empty line.
  string(REGEX REPLACE "^\n" "" out "${out}")
  if(NOT out STREQUAL expected_stdout)
    string(APPEND failures "${kind}: standard output was\n${out}\nexpected\n${expected_stdout}\n")
  endif()
  if(err MATCHES "-->")
    string(APPEND failures "${kind}: segments appeared on standard error\n")
  endif()
  foreach(ext txt srt vtt)
    if(NOT EXISTS "${base}.${ext}")
      string(APPEND failures "${kind}: no ${base}.${ext}\n")
      continue()
    endif()
    file(READ "${base}.${ext}" content)
    if(NOT content STREQUAL expected_${ext})
      string(APPEND failures "${kind}: ${ext} was\n${content}\nexpected\n${expected_${ext}}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "both tiny models ran in whisper-cli with the fixed transcript")
