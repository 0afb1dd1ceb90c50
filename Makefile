# make deps | build | run | test | bench | format | fuzz
#   make test SANITIZE=1     the whole suite under ASan+UBSan in build-sanitize
#   make fuzz FUZZ_SECONDS=N each fuzz target for N seconds (clang, build-fuzz)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The build channel written into the build's channel marker: commercial or dev.
CHANNEL ?= commercial

.PHONY: deps configure build run test bench format clean fuzz

deps:
	bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake -S . -B $(BUILD_DIR) -G Ninja; fi

# Installs what is missing first (deps), so a fresh clone builds with one command.
build: configure
	@grep -qx 'TARVELO_BUILD_CHANNEL:STRING=$(CHANNEL)' $(BUILD_DIR)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD_DIR) -DTARVELO_BUILD_CHANNEL=$(CHANNEL)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	bash scripts/run

ifeq ($(SANITIZE),1)
# A build folder of its own (other flags); fails on any sanitizer report.
test: deps
	JOBS=$(if $(filter command line,$(origin JOBS)),$(JOBS),4) bash scripts/sanitize-test build-sanitize
else
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
endif

FUZZ_SECONDS ?= 60
fuzz:
	bash scripts/install-deps --fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz

bench: build
	bash scripts/bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
