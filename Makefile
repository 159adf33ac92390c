# Entry points of the README: make run, make test (and make build, make deps, make bench).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-native test-ui test-e2e bench format format-check clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-app

test: build
	@bash scripts/run-tests $(BUILD)

bench: build
	@bash bench/run-all $(BUILD)

# Native sources under the repository's .clang-format; the interface under Prettier.
FORMAT_FILES = $(shell git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tools/*.cpp' 'tests/native/*.cpp' 'tests/native/*.hpp')

format:
	@clang-format -i --style=file $(FORMAT_FILES)
	@cd ui && npx prettier --log-level warn --write .

format-check:
	@clang-format --dry-run --Werror --style=file $(FORMAT_FILES)
	@cd ui && npx prettier --log-level warn --check .

clean:
	rm -rf $(BUILD)
