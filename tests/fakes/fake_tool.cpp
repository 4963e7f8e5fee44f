// A stand-in for ffmpeg or whisper, chosen at compile time. Tests drive it through the
// environment: FAKE_<TOOL>_SCRIPT holds commands, one a line (or separated by ';' when the
// text has no line end); without it the tool does its default job. The commands:
//   stdout TEXT | stderr TEXT   write TEXT (escapes \n \r \t \0 \\ \xHH), flushed at once
//   sleep MS                    wait
//   exit N                      end with code N
//   crash | abort | illegal     die of SIGSEGV, SIGABRT or SIGILL
//   ignore-term                 ignore SIGTERM from now on
//   outputs                     the tool's default job, like the real tool
//   write PATH TEXT             write TEXT (escapes decoded) to PATH; "PATH" may be quoted
//   flood BYTES [CHUNK]         BYTES bytes of printable lines on stdout, in CHUNK writes
//   segments N MS               N transcript lines on stdout, MS apart
//   recognize N MS              a deterministic recognizer: segment k covers second k to k+1
//                               and says "text k+1"; from the first that starts at or after
//                               -ot on, one line every MS, then the requested transcripts of
//                               what it printed, in the real tool's layout; its full JSON
//                               (-ojf) times the two words of a segment by their characters
//   allocate MB                 take and touch MB megabytes, as a recognizer loading a model
//                               does; out of memory it dies as the real one (std::bad_alloc)
//   pid PATH                    write the tool's process id to PATH
//   when-arg TEXT COMMAND       runs COMMAND only when an argument contains TEXT
// The recognizer runs on a graphics device when GGML_VK_VISIBLE_DEVICES is set; it then
// takes FAKE_WHISPER_DEVICE_SCRIPT instead, when that is set.
// FAKE_<TOOL>_ARGS_FILE (else FAKE_ARGS_FILE) gets the arguments appended, one a line, after
// a line "--- <tool>". FAKE_WAV_SECONDS sets the length of the WAV that ffmpeg writes; like the
// real one, it asks before writing over its output unless given -y.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(FAKE_TOOL_FFMPEG)
// Both branches define the same three names, so the shared code below never asks which tool it is.
// The script and argument variables differ between the tools, which lets one test give ffmpeg and
// whisper separate scripts in the same environment.
const char* const toolName = "ffmpeg";
const char* const scriptVariable = "FAKE_FFMPEG_SCRIPT";
const char* const argsFileVariable = "FAKE_FFMPEG_ARGS_FILE";
#elif defined(FAKE_TOOL_WHISPER)
const char* const toolName = "whisper";
const char* const scriptVariable = "FAKE_WHISPER_SCRIPT";
const char* const argsFileVariable = "FAKE_WHISPER_ARGS_FILE";
#else
#error "Define FAKE_TOOL_FFMPEG or FAKE_TOOL_WHISPER"
#endif

using Args = std::vector<std::string>;

long long currentProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return ::getpid();
#endif
}

// An unset variable and an empty one both come back as empty text, so setting a variable to
// nothing has the same effect as leaving it out.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The length is passed on, so a NUL byte made by \0 is written like any other character. The flush
// lets a reader on a pipe see the text before a following sleep, and saves it when a following
// crash ends the process without emptying the buffers.
void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1 for another character;
// decodeEscapes tests for -1 before it calculates.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass from left to right, so decoded text is not decoded again. What is not understood stays
// as written, including a single backslash at the very end: a\x41\q becomes aA\q.
std::string decodeEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x':
            // Here i stands on the x, so both digits must lie at i + 1 and i + 2 inside the text.
            // With fewer than two digits only the \x is put back and i stays, and the next turns
            // copy what follows: \x4 comes out as \x4.
            if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default:
            out += '\\';
            out += next;
            break;
        }
    }
    return out;
}

// A single line end anywhere makes ';' an ordinary character, so a text that contains semicolons
// needs a script with line ends. Carriage returns are dropped, which lets a script with Windows
// line ends work too.
std::vector<std::string> scriptLines(const std::string& script) {
    const char separator = script.find('\n') != std::string::npos ? '\n' : ';';
    std::vector<std::string> lines;
    std::string line;
    for (const char c : script) {
        if (c == separator) {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // The last command has no separator after it. When the script does end in one, this adds an
    // empty line, which runCommand skips.
    lines.push_back(line);
    return lines;
}

// Splits "word rest" at the first blank; rest keeps its inner blanks.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    // Leading blanks are skipped, so "outputs; exit 3" works with a blank after the semicolon.
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(' ', start);
    if (end == std::string::npos)
        return {text.substr(start), {}};
    // Exactly one blank is taken away after the word; further ones belong to the rest. "stdout
    // hi" with two blanks therefore writes " hi".
    return {text.substr(start, end - start), text.substr(end + 1)};
}

// A leading "quoted path" or the first word.
std::pair<std::string, std::string> firstPath(const std::string& text) {
    if (!text.empty() && text[0] == '"') {
        const std::size_t close = text.find('"', 1);
        if (close != std::string::npos) {
            // Steps over the closing quote and the one blank after it. In "/a b/c" hi the closing
            // quote is at 7 and the rest starts at 9, with hi. When nothing follows the quote,
            // close + 1 equals the length and gives an empty rest, where close + 2 would make
            // substr throw.
            const std::size_t rest = close + 1 < text.size() ? close + 2 : close + 1;
            return {text.substr(1, close - 1), text.substr(rest)};
        }
    }
    // A quote that is never closed lands here as well, and then stays part of the path.
    return firstWord(text);
}

// Digits at the start are enough, so "20ms" reads as 20. Text without a leading number, or with
// one too large for long long, makes stoll throw and gives the fallback.
long long number(const std::string& text, long long fallback) {
    try {
        return std::stoll(text);
    } catch (...) {
        return fallback;
    }
}

void sleepMs(long long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The default action is restored first, so the signal ends the process even if it was being
// ignored. The parent then sees a death by signal, not an exit code; _Exit is only reached if
// raise returns, and uses the shell's convention of 128 plus the signal number.
void die(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

// The error code overload reports a missing or unreadable path as false and does not throw. A
// directory is false too, as only regular files count.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

// Replaces what the file held. Binary mode keeps line ends as they are given, so transcripts have
// the same bytes on Windows; a path that cannot be opened gives false.
bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    file << content;
    return static_cast<bool>(file);
}

// Appending lets several runs, even of both tools, share one file in the order they started, with
// the "--- " line marking where the next run begins. The tool's own variable wins over the common
// one, and without either nothing is recorded.
void recordArguments(const Args& args) {
    std::string path = environment(argsFileVariable);
    if (path.empty())
        path = environment("FAKE_ARGS_FILE");
    if (path.empty())
        return;
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::app);
    file << "--- " << toolName << '\n';
    for (const std::string& arg : args)
        file << arg << '\n';
}

// Hours are not wrapped at a day, minutes and seconds are wrapped at 60: 3723004 ms with a comma
// gives 01:02:03,004.
std::string timestamp(long long ms, char fractionSeparator) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, fractionSeparator, ms % 1000);
    return text;
}

// Segment index of the default job lasts from offset + index s for a second.
std::string segmentLine(long long index, long long offsetMs = 0) {
    // The offset moves the times but not the number in the text: index 1 with an offset of 5000
    // gives 00:00:06.000 to 00:00:07.000 and "text 2".
    return "[" + timestamp(offsetMs + index * 1000, '.') + " --> " +
           timestamp(offsetMs + (index + 1) * 1000, '.') + "]   text " +
           std::to_string(index + 1) + "\n";
}

void flood(long long bytes, long long chunk) {
    const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    if (chunk <= 0)
        chunk = 4096;
    // Enough whole lines that any chunk can be cut from it at any line offset.
    std::string pattern;
    // The offset stays below one line's length, so a pattern of a chunk plus a line holds a full
    // chunk from wherever the next write starts.
    while (pattern.size() < static_cast<std::size_t>(chunk) + line.size())
        pattern += line;
    std::size_t offset = 0;
    while (bytes > 0) {
        const std::size_t size = static_cast<std::size_t>(bytes < chunk ? bytes : chunk);
        std::fwrite(pattern.data() + offset, 1, size, stdout);
        std::fflush(stdout);
        // The next write goes on in the line where this one stopped, so the chunks join into
        // unbroken lines. The line has 63 characters with its line end: after a chunk of 100 the
        // next starts at 37. Only the last write may be shorter than the chunk.
        offset = (offset + size) % line.size();
        bytes -= static_cast<long long>(size);
    }
}

// ---- the default jobs ----------------------------------------------------------------

#if defined(FAKE_TOOL_FFMPEG)

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    // Lowest byte first, as WAV headers need it on any machine: 44100 in four bytes is 44 AC 00
    // 00. The value has 32 bits, so bytes must not exceed 4.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A 44-byte header followed by zero samples of 16 bits. Two seconds of one channel at 16000 Hz are
// 32000 frames, 64000 data bytes and a file of 64044. The sizes are 32-bit numbers, so the length
// asked for must keep the data below 4 GiB.
std::string silentWav(std::uint32_t rate, std::uint32_t channels, double seconds) {
    const std::uint32_t frames = static_cast<std::uint32_t>(rate * seconds);
    const std::uint32_t dataSize = frames * channels * 2;
    std::string wav = "RIFF";
    // This size counts what follows its own field: 4 bytes of WAVE, 24 of the format chunk and 8
    // of the data chunk's header make the 36, and then come the samples.
    appendLittleEndian(wav, 36 + dataSize, 4);
    wav += "WAVEfmt ";
    appendLittleEndian(wav, 16, 4);
    appendLittleEndian(wav, 1, 2); // PCM
    appendLittleEndian(wav, channels, 2);
    appendLittleEndian(wav, rate, 4);
    // Bytes per second, bytes per frame and bits per sample have to agree with the rate and the
    // channels: 32000, 2 and 16 for one channel at 16000 Hz.
    appendLittleEndian(wav, rate * channels * 2, 4);
    appendLittleEndian(wav, channels * 2, 2);
    appendLittleEndian(wav, 16, 2);
    wav += "data";
    appendLittleEndian(wav, dataSize, 4);
    wav.append(dataSize, '\0');
    return wav;
}

// The input must exist but is not read: whatever it holds, the output is silence in the requested
// rate and channels. Every failure returns 1 after a message on stderr, and the output is touched
// only after all checks have passed.
int defaultJob(const Args& args) {
    put(stderr, "ffmpeg version 0.0-fake Copyright (c) the tests\n");
    std::string input;
    std::uint32_t rate = 44100;
    std::uint32_t channels = 2;
    bool overwrite = false;
    // A loop of its own, since -y has no value and may stand anywhere, while the next loop looks
    // at pairs and stops one argument earlier.
    for (const std::string& arg : args)
        overwrite = overwrite || arg == "-y";
    // Options that are not listed are passed over without complaint. When one is repeated the last
    // wins, and a rate or channel count that is no number leaves the value as it was.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-i")
            input = args[i + 1];
        else if (args[i] == "-ar")
            rate = static_cast<std::uint32_t>(number(args[i + 1], rate));
        else if (args[i] == "-ac")
            channels = static_cast<std::uint32_t>(number(args[i + 1], channels));
    }
    // The output is simply the last argument. If that is the input itself, no output was named.
    if (input.empty() || args.size() < 3 || args.back() == input) {
        put(stderr, "At least one output file must be specified\n");
        return 1;
    }
    if (!fileExists(input)) {
        put(stderr, input + ": No such file or directory\n");
        return 1;
    }
    const std::string output = args.back();
    std::error_code error;
    if (!overwrite && std::filesystem::exists(std::filesystem::u8path(output), error)) {
        put(stderr, "File '" + output + "' already exists. Overwrite? [y/N] ");
        std::string answer;
        // A closed or empty stdin counts as a refusal, so a caller that forgets -y gets exit code
        // 1 and the old file stays; only an exact "y" goes on.
        if (!std::getline(std::cin, answer) || answer != "y") {
            put(stderr, "Not overwriting - exiting\n");
            return 1;
        }
    }
    const std::string secondsText = environment("FAKE_WAV_SECONDS");
    // Text that is no number counts as 0 seconds and gives a WAV with a header and no samples.
    const double seconds = secondsText.empty() ? 2.0 : std::atof(secondsText.c_str());
    if (!writeFile(output, silentWav(rate, channels, seconds))) {
        put(stderr, output + ": Permission denied\n");
        return 1;
    }
    // This line is fixed: it says two seconds whatever FAKE_WAV_SECONDS holds.
    put(stderr, "size=       1kB time=00:00:02.00 bitrate=1411.3kbits/s speed= 100x\n");
    return 0;
}

#else

// The full JSON (-ojf) of the default job's two segments, each of two tokens, " text" and
// " N", between the control tokens the real tool writes.
std::string fullJson(const std::string& language, long long offsetMs) {
    const auto times = [](long long from, long long to) {
        return "\"offsets\": {\"from\": " + std::to_string(from) + ", \"to\": " +
               std::to_string(to) + "}";
    };
    // The t_dtw value is the token's start in hundredths of a second, while the offsets are in
    // milliseconds: a start of 1100 gives 110.
    const auto token = [&times](const std::string& text, long long from, long long to) {
        return "{\"text\": \"" + text + "\", " + times(from, to) + ", \"t_dtw\": " +
               std::to_string(from / 10) + "}";
    };
    std::string json = "{\n\"result\": {\"language\": \"" + language +
                       "\"},\n\"transcription\": [\n";
    for (long long i = 0; i < 2; ++i) {
        // With an offset of 5000 the second segment starts at 6000, its " text" runs from 6100 to
        // 6500 and its " 2" from 6500 to 6900. The words thus leave 100 ms free at both ends of
        // the segment, and a test can tell word times from segment times.
        const long long start = offsetMs + i * 1000;
        const std::string n = std::to_string(i + 1);
        json += std::string(i ? ",\n" : "") + "{" + times(start, start + 1000) +
                ", \"text\": \" text " + n + "\", \"tokens\": [" +
                token("[_BEG_]", start, start) + ", " + token(" text", start + 100, start + 500) +
                ", " + token(" " + n, start + 500, start + 900) + "]}";
    }
    return json + "\n]\n}\n";
}

// What parseWhisper understood. The full JSON sets json as well as fullJson, so the short layout
// is wanted only when json is set without fullJson.
struct WhisperOptions {
    std::string model;
    std::string language = "en";
    std::string outputBase;
    std::string wav;
    long long offsetMs = 0;
    bool srt = false;
    bool vtt = false;
    bool txt = false;
    bool json = false;
    bool csv = false;
    bool lrc = false;
    bool fullJson = false;
};

// Options of the real tool that change nothing here: those with a value, and plain flags.
bool takesIgnoredValue(const std::string& arg) {
    // The parser must know which options bring a value: otherwise it would take the 4 of "-t 4"
    // for an argument of its own and reject the command line.
    for (const char* known : {"-t", "--threads", "-vm", "--vad-model", "-mc", "--max-context",
                              "-et", "--entropy-thold", "-ml", "--max-len", "-dev", "--device",
                              "--prompt", "-dtw", "--dtw", "-d", "--duration"})
        if (arg == known)
            return true;
    return false;
}

bool isIgnoredFlag(const std::string& arg) {
    for (const char* known : {"-tr", "--translate", "-di", "--diarize", "-nf", "--no-fallback",
                              "--vad", "-sns", "--suppress-nst", "-sow", "--split-on-word", "-ng",
                              "--no-gpu", "-nfa", "--no-flash-attn", "--carry-initial-prompt"})
        if (arg == known)
            return true;
    return false;
}

// Returns an empty text on success, otherwise the argument that was not understood.
std::string parseWhisper(const Args& args, WhisperOptions& options) {
    // The WAV is accepted only as the last argument and without a leading dash; a bare word
    // elsewhere is reported as unknown. An option that needs a value but stands last falls through
    // the chain and is reported too, so a trailing "-m" returns "-m".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((arg == "-m" || arg == "--model") && hasValue)
            options.model = args[++i];
        else if ((arg == "-l" || arg == "--language") && hasValue)
            options.language = args[++i];
        else if ((arg == "-ot" || arg == "--offset-t") && hasValue)
            options.offsetMs = number(args[++i], 0);
        else if (arg == "--prompt" && hasValue)
            ++i;
        else if ((arg == "-of" || arg == "--output-file") && hasValue)
            options.outputBase = args[++i];
        else if (arg == "-osrt" || arg == "--output-srt")
            options.srt = true;
        else if (arg == "-ovtt" || arg == "--output-vtt")
            options.vtt = true;
        else if (arg == "-otxt" || arg == "--output-txt")
            options.txt = true;
        else if (arg == "-oj" || arg == "--output-json")
            options.json = true;
        else if (arg == "-ojf" || arg == "--output-json-full")
            options.json = options.fullJson = true;
        else if (arg == "-ocsv" || arg == "--output-csv")
            options.csv = true;
        else if (arg == "-olrc" || arg == "--output-lrc")
            options.lrc = true;
        else if (takesIgnoredValue(arg) && hasValue)
            ++i;
        else if (isIgnoredFlag(arg))
            continue;
        else if (i + 1 == args.size() && (arg.empty() || arg[0] != '-'))
            options.wav = arg;
        else
            return arg;
    }
    return {};
}

std::string whisperClock(long long ms, char separator) {
    return timestamp(ms, separator);
}

// Exit codes tell the failures apart: 1 for an unknown argument or a transcript that cannot be
// written, 3 for a missing model, 2 for a missing WAV. The model is looked at first, so 3 comes
// out when both are missing.
int defaultJob(const Args& args) {
    WhisperOptions options;
    const std::string unknown = parseWhisper(args, options);
    if (!unknown.empty()) {
        put(stderr, "error: unknown argument: " + unknown + "\n");
        return 1;
    }
    put(stderr, "whisper_init_from_file_with_params_no_state: loading model from '" +
                    options.model + "'\n");
    if (!fileExists(options.model)) {
        put(stderr, "error: failed to initialize whisper context\n");
        return 3;
    }
    if (!fileExists(options.wav)) {
        put(stderr, "input file not found '" + options.wav + "'\n");
        return 2;
    }
    put(stderr, "system_info: n_threads = 4 / 4 | AVX = 1 | AVX2 = 1 | FMA = 1 | fake = 1 |\n");
    put(stderr, "main: processing '" + options.wav + "' (32000 samples, 2.0 sec), 4 threads, " +
                    "1 processors, lang = " + options.language + ", task = transcribe ...\n\n");
    // The line above names the language as requested; from here on "auto" has become "en", and
    // that is what the full JSON reports.
    std::string language = options.language;
    if (language == "auto") {
        language = "en";
        put(stderr, "whisper_full_with_state: auto-detected language: en (p = 0.977539)\n");
    }
    // The offset reaches these printed lines and the full JSON; the other transcripts below are
    // fixed texts that start at 0.
    put(stdout, "\n" + segmentLine(0, options.offsetMs) + segmentLine(1, options.offsetMs) + "\n");
    // Without -of the extension is added to the whole WAV name: talk.wav gives talk.wav.srt.
    const std::string base = options.outputBase.empty() ? options.wav : options.outputBase;
    // The short JSON is left out when the full one is wanted: both go to the same .json file, and
    // the short one would replace it.
    const std::pair<bool, std::pair<const char*, const char*>> transcripts[] = {
        {options.txt, {".txt", " text 1\n text 2\n"}},
        {options.vtt,
         {".vtt", "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n text 1\n\n"
                  "00:00:01.000 --> 00:00:02.000\n text 2\n\n"}},
        {options.srt,
         {".srt", "1\n00:00:00,000 --> 00:00:01,000\n text 1\n\n"
                  "2\n00:00:01,000 --> 00:00:02,000\n text 2\n\n"}},
        {options.json && !options.fullJson,
         {".json", "{\"transcription\": [{\"text\": \" text 1\"}, {\"text\": \" text 2\"}]}\n"}},
        {options.csv, {".csv", "start,end,text\n0,1000,\" text 1\"\n1000,2000,\" text 2\"\n"}},
        {options.lrc, {".lrc", "[by:whisper.cpp]\n[00:00.00] text 1\n[00:01.00] text 2\n"}},
    };
    bool written = !options.fullJson || writeFile(base + ".json", fullJson(language, options.offsetMs));
    // The write stands before the && so that the remaining transcripts are still written after one
    // has failed; the failure is kept and reported once at the end.
    for (const auto& [requested, transcript] : transcripts)
        if (requested)
            written = writeFile(base + transcript.first, transcript.second) && written;
    if (!written) {
        put(stderr, "error: failed to open '" + base + "' for writing\n");
        return 1;
    }
    put(stderr, "whisper_print_timings:    total time =    10.00 ms\n");
    return 0;
}

// The transcripts grow in memory with each printed line and are written after the last one, so a
// run killed on the way leaves its printed lines but no transcript. Neither the model nor the WAV
// has to exist here.
int recognize(const Args& args, long long count, long long pauseMs) {
    WhisperOptions options;
    const std::string unknown = parseWhisper(args, options);
    if (!unknown.empty()) {
        put(stderr, "error: unknown argument: " + unknown + "\n");
        return 1;
    }
    std::string srt, vtt = "WEBVTT\n\n", txt, csv = "start,end,text\n", lrc = "[by:whisper.cpp]\n";
    std::string json = "{\n\t\"transcription\": [\n";
    std::string full = "{\n\"result\": {\"language\": \"" + options.language +
                       "\"},\n\"transcription\": [\n";
    put(stdout, "\n");
    int printed = 0;
    for (long long k = 0; k < count; ++k) {
        const long long start = k * 1000;
        // Segments that start before the offset are skipped and keep their numbers: with -ot 2500
        // the first line printed is the one at 3000, "text 4". The SRT counter below still begins
        // at 1 for this run.
        if (start < options.offsetMs)
            continue;
        // The pause lies between lines, so the first comes at once and skipped segments cost no
        // time.
        if (printed > 0)
            sleepMs(pauseMs);
        const std::string text = " text " + std::to_string(k + 1);
        put(stdout, "[" + whisperClock(start, '.') + " --> " + whisperClock(start + 1000, '.') +
                        "]  " + text + "\n");
        ++printed;
        srt += std::to_string(printed) + "\n" + whisperClock(start, ',') + " --> " +
               whisperClock(start + 1000, ',') + "\n" + text + "\n\n";
        vtt += whisperClock(start, '.') + " --> " + whisperClock(start + 1000, '.') + "\n" + text +
               "\n\n";
        txt += text + "\n";
        csv += std::to_string(start) + "," + std::to_string(start + 1000) + ",\"" + text + "\"\n";
        char lrcTime[32];
        // This format has no hours, so minutes run past 59: 3725000 ms gives [62:05.00]. The last
        // field is in hundredths.
        std::snprintf(lrcTime, sizeof lrcTime, "[%02lld:%02lld.%02lld]", start / 60000,
                      start / 1000 % 60, start % 1000 / 10);
        lrc += lrcTime + text + "\n";
        json += std::string(printed > 1 ? ",\n" : "") + "\t\t{\n\t\t\t\"timestamps\": {\n" +
                "\t\t\t\t\"from\": \"" + whisperClock(start, ',') + "\",\n\t\t\t\t\"to\": \"" +
                whisperClock(start + 1000, ',') + "\"\n\t\t\t},\n\t\t\t\"offsets\": {\n" +
                "\t\t\t\t\"from\": " + std::to_string(start) + ",\n\t\t\t\t\"to\": " +
                std::to_string(start + 1000) + "\n\t\t\t},\n\t\t\t\"text\": \"" + text +
                "\"\n\t\t}";
        // As the subtitle rules time a segment without words: by characters, blanks counted.
        const std::string number = " " + std::to_string(k + 1);
        // The second is shared out by characters, of which " text" has 5. " text 1" has 7, so its
        // words meet 714 ms after the start; " text 10" has 8 and they meet at 625 ms.
        const long long split = start + 1000 * 5 / static_cast<long long>(text.size());
        const auto token = [](const std::string& word, long long from, long long to) {
            return "{\"text\": \"" + word + "\", \"offsets\": {\"from\": " +
                   std::to_string(from) + ", \"to\": " + std::to_string(to) + "}}";
        };
        full += std::string(printed > 1 ? ",\n" : "") + "{\"offsets\": {\"from\": " +
                std::to_string(start) + ", \"to\": " + std::to_string(start + 1000) +
                "}, \"text\": \"" + text + "\", \"tokens\": [" +
                token("[_BEG_]", start, start) + ", " + token(" text", start, split) + ", " +
                token(number, split, start + 1000) + "]}";
    }
    full += "\n]\n}\n";
    json += std::string(printed > 0 ? "\n" : "") + "\t]\n}\n";
    const std::string base = options.outputBase.empty() ? options.wav : options.outputBase;
    const std::pair<bool, std::pair<const char*, const std::string*>> transcripts[] = {
        {options.txt, {".txt", &txt}}, {options.vtt, {".vtt", &vtt}},
        {options.srt, {".srt", &srt}}, {options.json && !options.fullJson, {".json", &json}},
        {options.csv, {".csv", &csv}}, {options.lrc, {".lrc", &lrc}},
    };
    // Unlike the default job, this ends at the first file that cannot be written, and the
    // transcripts after it are not tried.
    if (options.fullJson && !writeFile(base + ".json", full)) {
        put(stderr, "error: failed to open '" + base + "' for writing\n");
        return 1;
    }
    for (const auto& [requested, transcript] : transcripts)
        if (requested && !writeFile(base + transcript.first, *transcript.second)) {
            put(stderr, "error: failed to open '" + base + "' for writing\n");
            return 1;
        }
    return 0;
}

#endif

// Runs one command; returns true when the tool must end now with the given code.
bool runCommand(const std::string& line, const Args& args, int& exitCode) {
    // The exit code outlives the command: a script that runs out without "exit" ends with the code
    // the last job left, 0 if there was none.
    const auto [command, rest] = firstWord(line);
    if (command.empty())
        return false;
    if (command == "stdout") {
        put(stdout, decodeEscapes(rest));
    } else if (command == "stderr") {
        put(stderr, decodeEscapes(rest));
    } else if (command == "sleep") {
        sleepMs(number(rest, 0));
    } else if (command == "exit") {
        exitCode = static_cast<int>(number(rest, 0));
        return true;
    } else if (command == "crash") {
        die(SIGSEGV);
    } else if (command == "abort") {
        die(SIGABRT);
    } else if (command == "illegal") {
        die(SIGILL);
    } else if (command == "ignore-term") {
        std::signal(SIGTERM, SIG_IGN);
    } else if (command == "outputs") {
        // A job that succeeds lets the script go on, so "outputs;sleep 1000" is a tool that has
        // written its files but does not end. A failed one ends the tool with its code.
        exitCode = defaultJob(args);
        if (exitCode != 0)
            return true;
    } else if (command == "write") {
        const auto [path, text] = firstPath(rest);
        writeFile(path, decodeEscapes(text));
    } else if (command == "flood") {
        const auto [bytes, chunk] = firstWord(rest);
        flood(number(bytes, 0), number(chunk, 4096));
    } else if (command == "allocate") {
        // Static, so the blocks stay taken until the process ends and several allocate commands
        // add up. Filling them with a character makes the system really provide the pages.
        static std::vector<std::vector<char>> taken;
        for (long long mb = number(rest, 0); mb > 0; --mb)
            taken.emplace_back(std::size_t(1) << 20, 'm');
    } else if (command == "pid") {
        writeFile(rest, std::to_string(currentProcessId()));
    } else if (command == "when-arg") {
        // The text ends at the first blank, and all that follows is the command, which may be
        // another when-arg. It runs once, at the first argument that matches, and its result is
        // handed on so that an "exit" inside it ends the tool. Without a match the script goes on.
        const auto [text, subcommand] = firstWord(rest);
        for (const std::string& arg : args)
            if (arg.find(text) != std::string::npos)
                return runCommand(subcommand, args, exitCode);
#if defined(FAKE_TOOL_WHISPER)
    } else if (command == "recognize") {
        const auto [count, pause] = firstWord(rest);
        exitCode = recognize(args, number(count, 0), number(pause, 0));
        if (exitCode != 0)
            return true;
#endif
    } else if (command == "segments") {
        const auto [count, pause] = firstWord(rest);
        const long long n = number(count, 0);
        for (long long k = 0; k < n; ++k) {
            if (k > 0)
                sleepMs(number(pause, 0));
            // No offset is passed, so these lines start at 0 even when the tool was given -ot.
            put(stdout, segmentLine(k));
        }
    } else {
        put(stderr, "fake " + std::string(toolName) + ": unknown script command: " + line + "\n");
        // A misspelt command ends the tool with a code the default jobs do not use, so it is not
        // mistaken for one of their failures. For ffmpeg "recognize" ends here too, as it is
        // compiled only into whisper.
        exitCode = 99;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // In text mode Windows would turn \n into \r\n, and tests could not decide the exact bytes of
    // the output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const Args args(argv + 1, argv + argc);
    // Recorded before the script runs, so the arguments are there even when the tool crashes or is
    // killed.
    recordArguments(args);
    std::string script = environment(scriptVariable);
    // Both variables must hold something: a run on the device without a script of its own keeps
    // the ordinary one, so a test can let only the device run fail.
    if (!environment("GGML_VK_VISIBLE_DEVICES").empty() &&
        !environment("FAKE_WHISPER_DEVICE_SCRIPT").empty())
        script = environment("FAKE_WHISPER_DEVICE_SCRIPT");
    const std::vector<std::string> lines =
        script.empty() ? std::vector<std::string>{"outputs", "exit 0"} : scriptLines(script);
    int exitCode = 0;
    for (const std::string& line : lines) {
        if (runCommand(line, args, exitCode))
            break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}
