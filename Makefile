# Lumivex: the two everyday commands are `make demo` and `make test`.
# Each installs what the build needs when it is missing (Debian packages).
# `make install` (or install-strip, uninstall) and `make package` (a .deb)
# put the program on the system.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# WERROR=ON turns compiler warnings into errors (CI sets it).
WERROR     ?= OFF
WERROR_FLAG = -DLUMIVEX_WERROR=$(WERROR)

APT_INSTALL = DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq

.PHONY: check-render
.PHONY: all build demo test test-long test-soft check-soft test-asan test-tsan tidy format check-format format-deps deps parser check-parser gallery bench bench-scenes bench-million bench-peer baseline test-baseline fuzz clean \
  windows windows-deps wine-deps test-windows check-windows \
  web web-deps serve-web check-web test-web test-web-firefox

all: build

# Installs the compiler, CMake and GoogleTest if this machine lacks them, and
# what PNG pictures (libstb-dev, zlib1g-dev) and the tests of lumivex-render
# (Pillow, tmux) need.
deps:
	@missing=""; \
	command -v g++ >/dev/null || missing="$$missing g++"; \
	command -v cmake >/dev/null || missing="$$missing cmake"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	command -v make >/dev/null || missing="$$missing make"; \
	[ -f /usr/include/stb/stb_image_write.h ] || missing="$$missing libstb-dev"; \
	[ -f /usr/include/zlib.h ] || missing="$$missing zlib1g-dev"; \
	/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing="$$missing python3-pil"; \
	command -v tmux >/dev/null || missing="$$missing tmux"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "The build needs these Debian packages:$$missing"; \
	    echo "Installing them needs root: run  sudo apt-get install$$missing  (or make as root), then make again."; \
	    exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && $(APT_INSTALL) $$missing; \
	fi

$(BUILD)/Makefile: CMakeLists.txt | deps
	@mkdir -p $(BUILD)
	@echo "Configuring $(BUILD)/ (log: $(BUILD)/configure.log)"
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(WERROR_FLAG) >$(BUILD)/configure.log 2>&1 || \
	  { cat $(BUILD)/configure.log; exit 1; }
	@echo '*' >$(BUILD)/.gitignore  # git leaves any build folder alone, whatever its name

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# `make demo` and `make test` keep the build's output in $(BUILD)/build.log
# and show it only when the build fails (its warnings are shown always).
quiet_build = @echo "Building $(1) in $(BUILD)/ (log: $(BUILD)/build.log)"; \
	if ! cmake --build $(BUILD) -j $(JOBS) --target $(1) >$(BUILD)/build.log 2>&1; then \
	  tail -n 40 $(BUILD)/build.log; echo "The build failed: the whole log is $(BUILD)/build.log"; exit 1; \
	fi; grep -E 'warning:' $(BUILD)/build.log || true

# Renders scenes/demo.scn, prints the final report, says where the picture is
# and how to look at it (tools/demo).
demo: deps $(BUILD)/Makefile
	$(call quiet_build,lumivex)
	@tools/demo $(BUILD)/lumivex

# The long suite (label `long`: repetitions and large scenes) is left out
# here; `make test-long` runs it, and CI does. So is the test labelled
# `other-builds`, which only writes scenes for `make check-windows`.
test: deps editor-test-deps $(BUILD)/Makefile
	$(call quiet_build,all)
	@tools/run-tests $(BUILD) $(JOBS) -LE '^(long|other-builds)$$'

test-long: deps $(BUILD)/Makefile
	$(call quiet_build,all)
	@tools/run-tests $(BUILD) $(JOBS) -L long

# What the editor-support tests need: Vim (installed if missing) and, where
# node and npm are, vscode-textmate with vscode-oniguruma in
# tests/editors/textmate, at the versions of its lockfile. Without node
# the TextMate test is skipped and says so.
TEXTMATE_TEST = tests/editors/textmate
.PHONY: editor-test-deps
editor-test-deps:
	@if ! command -v vim >/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then echo "Installing: vim"; apt-get update -qq && $(APT_INSTALL) vim; \
	  else echo "Vim is missing: its test will be skipped (sudo apt-get install vim adds it)"; fi; \
	fi
	@if command -v npm >/dev/null && \
	    ! cmp -s $(TEXTMATE_TEST)/package-lock.json $(TEXTMATE_TEST)/node_modules/.installed-lock.json; then \
	  echo "Installing: vscode-textmate, vscode-oniguruma (npm ci in $(TEXTMATE_TEST)/)"; \
	  (cd $(TEXTMATE_TEST) && npm ci --no-audit --no-fund --loglevel=error >/dev/null && \
	    cp package-lock.json node_modules/.installed-lock.json) || \
	    echo "npm ci failed: the TextMate grammar test will be skipped"; \
	fi

# The whole suite once more with Real carried in the software extended
# format (as on WebAssembly): the same bytes as the hardware's.
SOFT_BUILD ?= build-soft
test-soft: deps
	@$(MAKE) --no-print-directory test BUILD=$(SOFT_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DLUMIVEX_SOFT_REAL=ON"

# CI's check of the soft Real: the differential scenes (10 of each family)
# with the soft build, and 200 random scenes that must give the same bytes,
# text and status from it as from the hardware's build in $(BUILD)/.
check-soft: deps $(BUILD)/Makefile
	@$(MAKE) --no-print-directory $(SOFT_BUILD)/Makefile BUILD=$(SOFT_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DLUMIVEX_SOFT_REAL=ON"
	cmake --build $(BUILD) -j $(JOBS) --target lumivex
	cmake --build $(SOFT_BUILD) -j $(JOBS) --target lumivex lumivex_tests
	cd $(SOFT_BUILD) && LUMIVEX_DIFFERENTIAL_SCENES=10 ./lumivex_tests --gtest_brief=1 --gtest_filter='*Differential*'
	tools/compare-builds --base-bin $(BUILD)/lumivex --new-bin $(SOFT_BUILD)/lumivex --no-reference --count 200 -j $(JOBS) \
	  --keep $(SOFT_BUILD)/compare-differences

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_SANITIZE=ON $(WERROR_FLAG)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 tools/run-tests $(ASAN_BUILD) $(JOBS) -LE '^(long|other-builds)$$'

# The tests that render on several threads, under ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG) \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && LUMIVEX_DIFFERENTIAL_SCENES=10 TSAN_OPTIONS=halt_on_error=1 \
	  ./lumivex_tests --gtest_filter='*Differential*:*Render*:*Engine*:*ParallelBuild*:*PartedGrid*:*StepTeam*:*SlowHelper*:*SlowConsumer*'

# clang-tidy with the checks of .clang-tidy over the program's sources that
# this host builds (those of the build's compile_commands.json, but the
# generated parser and the PNG library compiled in); any finding fails.
# Installs clang-tidy if missing.
tidy: $(BUILD)/Makefile
	@command -v clang-tidy >/dev/null || (apt-get update -qq && $(APT_INSTALL) clang-tidy)
	@echo "clang-tidy over src/ (the counts of suppressed notes: $(BUILD)/tidy.log)"
	@grep -o '"file": "$(CURDIR)/src/[^"]*"' $(BUILD)/compile_commands.json | cut -d'"' -f4 | \
	  grep -Ev '/(grammar|stb_png_writer)\.cpp$$' | sort -u | \
	  xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet 2>$(BUILD)/tidy.log || \
	  { grep -v 'warnings\? generated\.$$' $(BUILD)/tidy.log; exit 1; }
	@echo "clang-tidy: no findings"

# clang-format with the style of .clang-format over the sources of src/,
# tests/, bench/, fuzz/ and tools/ (the generated parser and table left as their
# tools write them): `make format` rewrites them, `make check-format` fails,
# showing where, when one differs. Installs clang-format if missing.
FORMAT_SOURCES = git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h' | \
  grep -v '^src/scene/grammar\.cpp$$'

format-deps:
	@command -v clang-format >/dev/null || (apt-get update -qq && $(APT_INSTALL) clang-format)

format: format-deps
	@$(FORMAT_SOURCES) | xargs clang-format -i

check-format: format-deps
	@$(FORMAT_SOURCES) | xargs clang-format --dry-run --Werror && echo "Every source is formatted."

# Regenerates the committed parser from the grammar (installs Bison if missing).
parser:
	@command -v bison >/dev/null || (apt-get update -qq && $(APT_INSTALL) bison)
	cd src/scene && bison -Wall -o grammar.cpp grammar.y

# Fails when the committed parser is not what the grammar gives.
check-parser:
	@command -v bison >/dev/null || (apt-get update -qq && $(APT_INSTALL) bison)
	@tmp=$$(mktemp -d) && cp src/scene/grammar.y $$tmp/ && \
	  (cd $$tmp && bison -Wall -o grammar.cpp grammar.y) && \
	  diff -u src/scene/grammar.cpp $$tmp/grammar.cpp && rm -rf $$tmp && \
	  echo "The committed parser matches the grammar."

# Installing builds the programs alone; the list of files is CMake's
# (cmake/Packaging.cmake), the same as the Debian package's.
PROGRAMS = lumivex lumivex-render
.PHONY: install install-strip uninstall package

install install-strip: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	cmake --install $(BUILD) --prefix $(PREFIX) --component Unspecified $(if $(filter install-strip,$@),--strip)

# Removes what `make install` with the same PREFIX (and DESTDIR) put there,
# and the folders of its own (share/doc/lumivex): the list comes from
# installing once more into a scratch folder.
uninstall: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@scratch=$$(mktemp -d) && \
	  DESTDIR=$$scratch cmake --install $(BUILD) --prefix $(PREFIX) --component Unspecified >/dev/null && \
	  (cd $$scratch && find . ! -type d) | sed 's|^\.||' | while read -r file; do \
	    rm -fv "$(DESTDIR)$$file"; done && \
	  (cd $$scratch && find . -type d -path '*/lumivex*') | sed 's|^\.||' | sort -r | while read -r dir; do \
	    rmdir "$(DESTDIR)$$dir" 2>/dev/null || true; done; \
	  rm -rf $$scratch

# The Debian package (lumivex_VERSION_ARCH.deb in $(BUILD)/): the program,
# its manual page, the README and the sample scenes, the bash completion.
package: deps $(BUILD)/Makefile
	@command -v dpkg-shlibdeps >/dev/null || (apt-get update -qq && $(APT_INSTALL) dpkg-dev)
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	cd $(BUILD) && cpack -G DEB
	@echo
	@deb=$$(ls -t $(BUILD)/lumivex_*.deb | head -n 1) && case $$deb in /*) ;; *) deb=./$$deb ;; esac && \
	  echo "Install it with:  sudo apt install $$deb"

# Every build folder the rules above make, and any other that `make
# BUILD=...` configured here: those hold the .gitignore of a lone '*' that
# the configure step writes.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BASELINE_BUILD) scenes/demo.tga scenes/demo.png $(WINDOWS_BUILD) \
	  $(WEB_BUILD)
	@for folder in */; do \
	  if [ -f "$$folder/CMakeCache.txt" ] && [ "$$(cat "$$folder/.gitignore" 2>/dev/null)" = '*' ]; then \
	    echo "rm -rf $${folder%/}"; rm -rf "$${folder%/}"; \
	  fi; \
	done

# Renders the showcase scenes into docs/*.png and the scene-language
# guide's scenes into docs/guide/*.png (installs ImageMagick if missing).
.PHONY: guide
gallery guide:
	BUILD=$(BUILD) tools/make-gallery

# lumivex-render held against lumivex (tools/check-render-front-end): the
# same TGA on one thread and on all, the same report, a PNG that decodes to
# the same pixels, over the sample scenes, the bench scenes and
# RENDER_RANDOM_SCENES of each family of the differential test's scenes.
RENDER_RANDOM_SCENES ?= 5
check-render: build bench-scenes
	rm -rf $(BUILD)/render-random-scenes && mkdir -p $(BUILD)/render-random-scenes
	LUMIVEX_WRITE_SCENES=$(abspath $(BUILD))/render-random-scenes LUMIVEX_DIFFERENTIAL_SCENES=$(RENDER_RANDOM_SCENES) \
	  $(BUILD)/lumivex_tests --gtest_filter=DifferentialScenes.WrittenForOtherBuilds >/dev/null
	tools/check-render-front-end $(BUILD) scenes/*.scn $(BENCH_SCENES)/*.scn $(BUILD)/render-random-scenes/*.scn

# Times the reference engine against the fast engine (on one thread and on
# all) over the scenes tools/make-bench-scenes writes into the build folder
# (checked against bench/scenes.sha256, so that times stay comparable), and
# fails when their pictures or reports differ or the tall picture needs more
# than twice the memory of the short one. The fast engine of the commit
# BASELINE, built in its own folder, is timed beside this tree's, the two
# interleaved (BASELINE= with no value leaves it out). The reference takes
# minutes at full size; `make bench BENCH_FLAGS=--quick` renders every scene
# at a quarter.
BENCH_SCENES = $(BUILD)/bench-scenes
BASELINE       ?= b949eeb
BASELINE_BUILD ?= build-baseline

# The bench scenes, written into the build folder and checked against their sums.
bench-scenes:
	@command -v python3 >/dev/null || (apt-get update -qq && $(APT_INSTALL) python3)
	tools/make-bench-scenes $(BENCH_SCENES)
	cd $(BENCH_SCENES) && sha256sum --quiet -c $(abspath bench/scenes.sha256)

# The scene of 1,000,000 spheres, made once into its own folder (48 MB, some
# seconds), then timed with its peak memory: a one-pixel picture (the parse
# and the index build, with a pixel's rays) and the whole 512 x 512 picture.
MILLION_SCENE = $(BENCH_SCENES)/million/r1m.scn
bench-million: build
	@command -v python3 >/dev/null || (apt-get update -qq && $(APT_INSTALL) python3)
	@[ -x /usr/bin/time ] || (apt-get update -qq && $(APT_INSTALL) time)
	@(cd $(dir $(MILLION_SCENE)) 2>/dev/null && sha256sum --quiet -c $(abspath bench/million.sha256) 2>/dev/null) || \
	  tools/make-bench-scenes --million $(dir $(MILLION_SCENE))
	cd $(dir $(MILLION_SCENE)) && sha256sum --quiet -c $(abspath bench/million.sha256)
	cd $(dir $(MILLION_SCENE)) && for size in "-w1 -h1" ""; do \
	  /usr/bin/time -f "r1m.scn $${size:-512 x 512}: %e s wall, %U s user, %M KB peak" \
	    $(abspath $(BUILD))/lumivex r1m.scn -s $$size >/dev/null || exit 1; done

bench: build bench-scenes $(if $(BASELINE),baseline)
	$(BUILD)/lumivex_bench $(if $(BASELINE),--baseline $(BASELINE_BUILD)/build/lumivex_bench) $(BENCH_FLAGS) $(BENCH_SCENES)

# This build against a peer that traces the same rays with Embree
# (PEER names its folder, which holds side_by_side.py), on the bench scenes
# it reads: both programs interleaved on 1 thread and on all, their counts
# and pictures checked equal first. PEER_RUNS sets the rounds.
PEER      ?= ../shared/peers/embree
PEER_RUNS ?= 5
PEER_SCENES = spheres r100k
bench-peer: build bench-scenes
	@[ -f /usr/include/embree3/rtcore.h ] || (apt-get update -qq && $(APT_INSTALL) -o DPkg::Lock::Timeout=600 libembree-dev)
	@[ -f $(PEER)/side_by_side.py ] || { echo "No peer in $(PEER) (PEER=folder)"; exit 1; }
	python3 $(PEER)/side_by_side.py --lumivex $(abspath $(BUILD))/lumivex --runs $(PEER_RUNS) \
	  $(foreach s,$(PEER_SCENES),$(abspath $(BENCH_SCENES))/$(s).scn)

# The programs of the commit BASELINE, from that commit's files alone; its
# files are taken again only when BASELINE names another commit.
baseline: deps
	@commit=$$(git rev-parse --verify "$(BASELINE)^{commit}") || exit 1; \
	  if [ "$$(cat $(BASELINE_BUILD)/commit 2>/dev/null)" != "$$commit" ]; then \
	    rm -rf $(BASELINE_BUILD) && mkdir -p $(BASELINE_BUILD)/source && \
	    git archive "$$commit" | tar -x -C $(BASELINE_BUILD)/source && \
	    cmake -S $(BASELINE_BUILD)/source -B $(BASELINE_BUILD)/build $(CMAKE_FLAGS) -DLUMIVEX_TESTS=OFF >/dev/null && \
	    echo "$$commit" >$(BASELINE_BUILD)/commit; \
	  fi
	cmake --build $(BASELINE_BUILD)/build -j $(JOBS) --target lumivex lumivex_bench

# The differential test with every random scene also rendered by the
# program of the commit BASELINE: what both engines share is held against it.
# (A baseline from before the hierarchy walk held any depth crashes on the
# deepest scenes of the Geometric family: that is the baseline's fault.)
test-baseline: build baseline
	cd $(BUILD) && LUMIVEX_DIFFERENTIAL_BASELINE=$(abspath $(BASELINE_BUILD))/build/lumivex \
	  ./lumivex_tests --gtest_filter='*Differential*'

# Fuzzing: the scene-bytes and the scene-generator fuzz targets (fuzz/), with
# AddressSanitizer and UndefinedBehaviorSanitizer, each for half of
# FUZZ_SECONDS, then the scan-ahead target (pieces and the threaded scan
# of a large scene against the plain scanner) for a quarter of it.
# Installs clang and its libFuzzer run time if missing.
FUZZ_SECONDS ?= 600
FUZZ_BUILD   ?= build-fuzz

fuzz: deps
	@probe=$$(mktemp -d) && \
	  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >$$probe/p.cpp && \
	  if ! clang++ -fsanitize=fuzzer $$probe/p.cpp -o $$probe/p 2>/dev/null; then \
	    echo "Installing: clang libclang-rt-dev"; \
	    apt-get update -qq && $(APT_INSTALL) clang libclang-rt-dev python3; \
	  fi; rm -rf $$probe
	FUZZ_BUILD=$(abspath $(FUZZ_BUILD)) tools/fuzz $(FUZZ_SECONDS)

# Windows: lumivex.exe (static, no DLLs beside it) and lumivex_tests.exe,
# cross-built with mingw-w64 into $(WINDOWS_BUILD)/. `make test-windows` runs
# the unit tests under Wine and `make check-windows` compares the pictures,
# screens and reports of the Windows build with the Linux build's. Each
# installs what it needs when it is missing (Debian packages). Wine keeps its
# prefix in the build folder; the first start fills it and takes a while.
WINDOWS_BUILD ?= build-windows
WINDOWS_PREFIX = $(abspath $(WINDOWS_BUILD))/wine-prefix
WINE_RUN = WINEDEBUG=-all WINEPREFIX=$(WINDOWS_PREFIX)

windows-deps:
	@missing=""; \
	command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing="$$missing g++-mingw-w64-x86-64-posix mingw-w64"; \
	[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$$missing googletest"; \
	[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || missing="$$missing libz-mingw-w64-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && $(APT_INSTALL) $$missing; \
	fi

wine-deps:
	@command -v wine >/dev/null || (echo "Installing: wine wine64" && apt-get update -qq && $(APT_INSTALL) wine wine64)

windows: deps windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS) $(WERROR_FLAG)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "The Windows executable is $(WINDOWS_BUILD)/lumivex.exe"

test-windows: windows wine-deps
	cd $(WINDOWS_BUILD) && $(WINE_RUN) wine ./lumivex_tests.exe
	$(WINE_RUN) wineserver -w

# The demo, the showcase scenes, the bench scenes (at the check's reduced
# size) and WINDOWS_RANDOM_SCENES of each family of the differential test's
# random scenes.
WINDOWS_RANDOM_SCENES ?= 5
check-windows: build windows wine-deps bench-scenes
	rm -rf $(WINDOWS_BUILD)/random-scenes && mkdir -p $(WINDOWS_BUILD)/random-scenes
	LUMIVEX_WRITE_SCENES=$(abspath $(WINDOWS_BUILD))/random-scenes LUMIVEX_DIFFERENTIAL_SCENES=$(WINDOWS_RANDOM_SCENES) \
	  $(BUILD)/lumivex_tests --gtest_filter=DifferentialScenes.WrittenForOtherBuilds >/dev/null
	$(WINE_RUN) WINE_BUILD=$(abspath $(WINDOWS_BUILD)) tools/check-determinism --windows \
	  scenes/*.scn $(BENCH_SCENES)/*.scn $(WINDOWS_BUILD)/random-scenes/*.scn
	$(WINE_RUN) wineserver -w

# WebAssembly, with Emscripten from Debian, into $(WEB_BUILD)/: lumivex.js
# (with lumivex.wasm), the command line for Node.js, and the playground page
# as a static folder, $(WEB_BUILD)/site, which any static file server can
# serve (web/ holds its sources; its editor and bundler come from npm, with
# web/package-lock.json). `make serve-web` serves it on 127.0.0.1:$(WEB_PORT).
# `make check-web` compares the Node.js build's screens, exit statuses and
# pictures with the native build's, as check-windows does; `make test-web`
# loads the page into headless Chromium (Debian's) and compares what it
# renders with the native build's files; `make test-web-firefox` does the
# same in Firefox. Each installs what it needs when it is missing.
WEB_BUILD  ?= build-web
WEB_SITE    = $(WEB_BUILD)/site
WEB_PORT   ?= 8000
WEB_CMAKE_FLAGS ?=
WEB_RANDOM_SCENES ?= 5
# The page's tests drive Debian's Chromium: npm never fetches a browser.
export PUPPETEER_SKIP_DOWNLOAD = 1

web-deps:
	@missing=""; \
	command -v emcc >/dev/null || missing="$$missing emscripten"; \
	command -v node >/dev/null || missing="$$missing nodejs"; \
	command -v npm >/dev/null || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && $(APT_INSTALL) -o DPkg::Lock::Timeout=600 $$missing; \
	fi

$(WEB_BUILD)/Makefile: CMakeLists.txt | web-deps
	@mkdir -p $(WEB_BUILD)
	@echo "Configuring $(WEB_BUILD)/ (log: $(WEB_BUILD)/configure.log)"
	@emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF $(WERROR_FLAG) $(WEB_CMAKE_FLAGS) \
	  >$(WEB_BUILD)/configure.log 2>&1 || { cat $(WEB_BUILD)/configure.log; exit 1; }
	@echo '*' >$(WEB_BUILD)/.gitignore

web/node_modules/.package-lock.json: web/package.json web/package-lock.json | web-deps
	cd web && npm ci --no-audit --no-fund --loglevel=error

web: web-deps $(WEB_BUILD)/Makefile web/node_modules/.package-lock.json
	cmake --build $(WEB_BUILD) -j $(JOBS)
	node web/build.mjs $(WEB_BUILD) $(WEB_SITE)

serve-web: web
	node web/static-server.mjs $(WEB_SITE) $(WEB_PORT)

# The demo, the showcase scenes, the bench scenes (at the check's reduced
# size) and WEB_RANDOM_SCENES of each family of the differential test's
# random scenes.
check-web: build web bench-scenes
	rm -rf $(WEB_BUILD)/random-scenes && mkdir -p $(WEB_BUILD)/random-scenes
	LUMIVEX_WRITE_SCENES=$(abspath $(WEB_BUILD))/random-scenes LUMIVEX_DIFFERENTIAL_SCENES=$(WEB_RANDOM_SCENES) \
	  $(BUILD)/lumivex_tests --gtest_filter=DifferentialScenes.WrittenForOtherBuilds >/dev/null
	WEB_BUILD=$(abspath $(WEB_BUILD)) tools/check-determinism --web \
	  scenes/*.scn $(BENCH_SCENES)/*.scn $(WEB_BUILD)/random-scenes/*.scn

test-web: build web
	@command -v chromium >/dev/null || (echo "Installing: chromium" && apt-get update -qq && \
	  $(APT_INSTALL) -o DPkg::Lock::Timeout=600 chromium)
	LUMIVEX_SITE=$(abspath $(WEB_SITE)) LUMIVEX_NATIVE=$(abspath $(BUILD))/lumivex \
	  LUMIVEX_SCREENSHOT=$(abspath docs)/playground.png node --test web/test/

# The same tests in Firefox ESR (Debian's), but for the offline run and the
# screenshot.
test-web-firefox: build web
	@command -v firefox-esr >/dev/null || (echo "Installing: firefox-esr" && apt-get update -qq && \
	  $(APT_INSTALL) -o DPkg::Lock::Timeout=600 firefox-esr)
	LUMIVEX_BROWSER=firefox LUMIVEX_SITE=$(abspath $(WEB_SITE)) LUMIVEX_NATIVE=$(abspath $(BUILD))/lumivex \
	  node --test web/test/
