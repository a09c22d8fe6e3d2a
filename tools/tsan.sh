#!/usr/bin/env bash
# The threaded parts under the thread sanitizer, in a build folder of their
# own (build-tsan/): the microphone page's listening worker, and the
# hardware tuning's resource monitor, GPU meters and inventory fill,
# telemetry tracker and performance governor; the main bridge's workers
# handing their results over while the interface thread reads; stored
# sessions' recognition and the recording window's bridge. Needs what
# tools/build.sh
# installs. Exits non-zero on a failed test or a report.
set -euo pipefail
cd "$(dirname "$0")/.."
# GCC 12 under the sanitizer warns of uninitialised members in moves of
# variants that hold vectors (the simulated graphics scripts): the warning is
# false there and only there, so it is off in this build alone.
if [[ ! -f build-tsan/build.ninja ]]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS=-fsanitize=thread "-DCMAKE_CXX_FLAGS=-fsanitize=thread -Wno-maybe-uninitialized" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
# The picture tool runs during the build under the sanitizer too; what it
# reports lies inside Qt, not in our code.
TSAN_OPTIONS="report_bugs=0 exitcode=0" cmake --build build-tsan --target audio_tests models_tests app_tests sessions_tests files_tests files_konverter_bruecke_tests files_rechtsklick_tests files_eingaenge_tests files_eingaenge_qt_tests notes_verbrauch_tests phone_tests notes_bruecke_tests notes_tests sessions_qt_tests files_abschrift_weiter_qt_tests files_qt_tests
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}"
status=0
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/audio_tests \
  --gtest_filter='Lauscher*:MikroTonServer*:MikroProbe*:MikroMessung*' || status=$?
./build-tsan/tests/models_tests \
  --gtest_filter='Monitor*:Meter*:Prozesse*:Dxgi*:Registry*:Bestand*:GpuBestand*:GpuWege*:Auslastung*:PerfTracker*:PerfGovernor*:MitlaufStoerungen*:TuningState*' \
  || status=$?
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/app_tests \
  --gtest_filter='Arbeiterpool.*:BrueckeArbeit.*:BrueckeAufbau.*:UpgradeBruecke.*:MikroProbe.*' \
  || status=$?
# Sessions: the desktop and microphone tracks' start and stop, the
# process-loopback pump, the mixer on four threads, parallel raw-store
# reads, activation completions, the tracks' backup passes and writer, the
# recording child's line and command runs.
./build-tsan/tests/sessions_tests \
  --gtest_filter='DesktopAudio*:MikrofonTon*:ProzessMitschnittPulse*:Mischer*:SchreibeMischung*:RohLagerTest.Concurrent*:Aktivierung*:Rueckruf*:Spieler*:Spur*:Ablauf*:Schreiber*:Leitung*:Verbindung*:Befehlslauf*' \
  || status=$?
# The session recording: the session object with its backup thread and a
# reader polling its display and header, the folder lock, saving on one and
# four threads, the video runner, the recording child and its client, and
# whole sessions on the real microphone and the real screen recorder.
./build-tsan/tests/sessions_tests \
  --gtest_filter='SitzungTest*:SitzungSperre*:Speichern*:BildSpurTest*:Aufnehmer*:Fern*:KindProzess*:SitzungTonServer*:SitzungX11*' \
  || status=$?
# The screen recorder: its capture thread on the scripted, X11 and duplication
# cores, the child handle's reader and the supervised restart, the real child
# on X11, the writers and the join, the duplication slot shared with the
# preview and the session's picture track.
./build-tsan/tests/sessions_tests \
  --gtest_filter='AufnahmeTest*:DuplikationsKern*:KindGriff*:BildKind*:AufsichtTest*:SegmenteTest*:SchreiberTest*:TonSchreiberTest*:VereineTest*:TorTest*:SitzungBild*' \
  || status=$?
# Stored sessions' recognition: the run's worker against its controls and
# the dictation's turn, the path to the engine behind the lock's secondary
# door, and the library's card generator against its jobs and stop.
./build-tsan/tests/sessions_tests \
  --gtest_filter='ErkennungLauf.*:DiktatWeg*:BibliothekErzeuger*' \
  || status=$?
# The recording window's bridge: its start, save, rescue, playback,
# recognition and preview workers handing results back to the interface
# thread, the quit's stop, and the busy question from other threads.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/sessions_qt_tests \
  --gtest_filter='SitzungBruecke.*:SitzungWiedergabe.*:SitzungErkennen.*' \
  || status=$?
# The converter's job queue and its registry of Understand targets; the
# follow-up service's jobs, chain runs, AI permits and check marks.
./build-tsan/tests/files_tests --gtest_filter='Warteschlange*:Register*:AusgabeTest.Two*:JobDienst*:KetteDienst*:ErzeugeDienst*:Kettenlauf*:Ergebnisse.ACheckMark*:KiArtenDienst*' || status=$?
# The follow-up bridge: the service's workers reporting to the interface
# thread, the AI snapshot swapped under running questions, the clipboard
# asked from a worker.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/files_abschrift_weiter_qt_tests --gtest_filter='Bruecke.*' || status=$?
# The recordings' summary and library bridges: the summary run against
# cancel, tick-off and the closing AI settings, the library's scans,
# previews and deletions against the interface thread.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/sessions_qt_tests \
  --gtest_filter='SitzungKi*:SitzungBibliothek*' || status=$?
# The transcript view: its one search worker and the export worker.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/files_qt_tests --gtest_filter='AbschriftAnsichtBruecke.*' || status=$?
# The converter's bridge: its measuring thread, queue events, label and
# listing readers against the close and the end of the bridge.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/files_konverter_bruecke_tests \
  --gtest_filter='Messung*:Auftrag*:Ordner*:Orte*' || status=$?
# The right-click menu: the language follow-up's worker, the reconcile in
# the background and writers of several processes behind one lock.
./build-tsan/tests/files_rechtsklick_tests --gtest_filter='AbgleichTest.*:MenueWettlauf.*' || status=$?
# The inputs: the headless conversion's collector and run, the PC sound's
# run and writer, the watched folder's worker; their bridge's start, save,
# paste and watch workers against the interface thread. The X11 clipboard
# test forks a helper after threads exist, which the sanitizer cannot follow.
./build-tsan/tests/files_eingaenge_tests \
  --gtest_filter='Sammelstelle*:Umwandlung*:Kopflos*:PcTon*:WachordnerLauf*:Medienwache*' || status=$?
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/files_eingaenge_qt_tests \
  --gtest_filter='-Einfuegen.OnTheRealX11*' || status=$?
# The live preview: its thread against the setters and reads of the
# interface thread, and the element's reports through its mailbox. Qt's
# picture pool threads are left out here alone (tsan_qt_pool.supp says why).
cat tools/tsan.supp tools/tsan_qt_pool.supp > build-tsan/tsan_vorschau.supp
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/build-tsan/tsan_vorschau.supp" \
  QT_QPA_PLATFORM=offscreen ./build-tsan/tests/sessions_tests \
  --gtest_filter='VorschauFadenEcht*:VorschauSchritt*:VorschauElementFaden*:ElementTest.Reports*:VorschauWeg*' \
  || status=$?
# The voice notes' usage meter: its sampling thread against the reports,
# reads and the close of the interface and service threads.
./build-tsan/tests/notes_verbrauch_tests --gtest_filter='Verbrauch*' || status=$?
# Phone notes: the relay pairing thread stopped and destroyed inside a hung
# poll, the mailbox fetcher's thread and its restart, the sign-ins' loopback
# servers and polls against their cancel, the token holder's one renewal for
# two threads, and the request helper cut off by its stop.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/phone_tests \
  --gtest_filter='Kopplung.*:Relay.*:RelayDienst.*:AbholerTest.*:OAuth.*:Halter.*:LoginFlow.*:Anfrage.*:NextcloudFake.*:ZugangTest.*' \
  || status=$?
# The notes dashboard's bridge: its job workers and the service's threads
# against the interface thread, the service rebuilt on a folder change, the
# shared usage meter, and quitting with a job still running.
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/notes_bruecke_tests \
  --gtest_filter='Arbeiter.*:Lebenslauf.*:Neuladen.*:Einstellungen.ANewFolder*:Alte.*:Schluessel.*:EchterRand.*' \
  || status=$?
# The voice notes service: listening switched on and off from many threads at
# once, the listening run's stoppers and its own thread, the catch-up asked
# for concurrently and the own servers' concurrent starts.
./build-tsan/tests/notes_tests \
  --gtest_filter='Hoeren.*:Nachholen.*:Umbauen.*:NotizLauschLauf.*:NotizWhisperServer.Concurrent*:NotizWhisperServer.StopDuringStart*' \
  || status=$?
# The listening thread underneath: the listener, its check workers (a hung
# recogniser among them), the microphone manager and streams, and the run at
# the manager with every simulated stream calling back on a thread of its
# own.
./build-tsan/tests/notes_tests \
  --gtest_filter='NotizLauscher.*:NotizPruefer.*:NotizVerwaltung.*:NotizMikrofonQuelle.*:NotizLauschLaufMikrofon.*' \
  || status=$?
# Speaker separation: the engine lock between two engines, a dictation and a
# cancel, the loopback cloud fake and the download; the bridge's own workers
# and its end while they run. File transcription: its runs on the scripted
# recogniser, one file's jobs in turn, and the wiring's queued refresh.
./build-tsan/tests/files_tests \
  --gtest_filter='SprecherEngine.*:SprecherCloudHttps.*:SprecherCloudLauf.*:SprecherModelle.*:SprecherAblage.*:SprecherZiel.*:Lauf.*:Verbindung.*:KonverterZiele.*:SaetzeFuerDatei.*:Dienst.*' \
  || status=$?
QT_QPA_PLATFORM=offscreen ./build-tsan/tests/files_qt_tests --gtest_filter='Sprecher*:AnhangTest.*' || status=$?
exit "$status"
