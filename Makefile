# Entry points. `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
SHELL := /bin/bash
export NODE_PATH := /usr/share/nodejs
export MESA_SHADER_CACHE_DISABLE := true

.PHONY: setup brush-catalogue build build-native build-wasm build-web run run-cli test test-native test-wasm test-web bench format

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

build-wasm:
	emcmake cmake --preset wasm >/dev/null
	cmake --build build/wasm

# Until the interface has a production build (ui/dist), the desktop app serves the host's own test
# page, built into build/web-fixture.
build-web:
	npm run --silent build
	@if [ ! -f ui/dist/index.html ]; then \
	  echo "build-web: no ui/dist; building the host's test page into build/web-fixture"; \
	  node_modules/.bin/vite build --config host/web-fixture/vite.config.mjs; \
	fi

test: build test-native test-wasm test-web

test-native:
	ctest --test-dir build/debug --output-on-failure

test-wasm:
	ctest --test-dir build/wasm --output-on-failure

test-web:
	npm test --silent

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

bench: setup
	cmake --preset release >/dev/null
	cmake --build build/release
	build/release/engine/bench/engine_bench --benchmark_counters_tabular=true

format:
	find engine tools host -name '*.cpp' -o -name '*.h' | xargs clang-format -i
