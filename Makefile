# Entry points. `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
SHELL := /bin/bash
export NODE_PATH := /usr/share/nodejs
export MESA_SHADER_CACHE_DISABLE := true

.PHONY: check-floors setup brush-catalogue build build-native build-wasm build-web run run-cli run-web test test-native test-wasm test-web test-e2e bench format

setup:
	@tools/setup.sh

# The interface is built first: the desktop app embeds its files.
build: setup brush-catalogue build-web build-native build-wasm

# The interface's brush catalogue as JSON, read by the engine tests (native and wasm).
brush-catalogue: setup
	node tools/brush-catalogue/export.mjs

build-native:
	cmake --preset debug >/dev/null
	cmake --build build/debug

# Also builds the engine module and copies it into ui/public/engine for the web build.
build-wasm:
	emcmake cmake --preset wasm >/dev/null
	cmake --build build/wasm

build-web: build-wasm
	npm run --silent build

test: check-floors build test-native test-wasm test-web test-e2e

# The engine's floors only point down (data → strokes → renderer → engine → binding).
check-floors:
	tools/check-floors.sh

test-native:
	ctest --test-dir build/debug --output-on-failure

test-wasm:
	ctest --test-dir build/wasm --output-on-failure

test-web:
	npm test --silent

# The web build in Debian's Chromium, driven by playwright-core.
test-e2e:
	npx vitest run --config e2e/vitest.config.mts

# Builds everything and starts the desktop app.
run: setup brush-catalogue build-web build-wasm
	cmake --preset release >/dev/null
	cmake --build build/release --target scrivel
	build/release/host/scrivel

# Replays a sample script through the engine's command-line driver.
run-cli: setup
	cmake --preset release >/dev/null
	cmake --build build/release --target scrivel-cli
	build/release/tools/cli/scrivel-cli replay < tools/samples/first-stroke.script

# Serves the web build on 127.0.0.1 (plain browser page with the in-memory host).
run-web: setup build-web
	npm run --silent preview -w @scrivel/ui -- --port 4173 --strictPort

bench: setup
	cmake --preset release >/dev/null
	cmake --build build/release
	build/release/engine/bench/engine_bench --benchmark_counters_tabular=true
	emcmake cmake --preset wasm >/dev/null
	cmake --build build/wasm --target stroke_workload envelope_workload project_timing motion_workload png_workload gif_workload pose_workload gif_frames_workload
	node tools/bench/compare.mjs build/release build/wasm
	node tools/bench/motion.mjs build/release build/wasm
	node tools/bench/envelope.mjs build/release build/wasm
	node tools/bench/project_bench.mjs
	node tools/bench/png.mjs build/release build/wasm
	node tools/bench/gif.mjs build/release build/wasm
	node tools/bench/poses.mjs build/release build/wasm
	node tools/bench/gif_peer.mjs build/release build/wasm
	$(MAKE) --no-print-directory build-web
	npx vitest run --config e2e/latency.config.mts

format:
	find engine tools host -name '*.cpp' -o -name '*.h' | xargs clang-format -i
