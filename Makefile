# The two commands of the README. Everything runs inside the project's build-and-test
# environment (tools/env), which is made on first use.
BUILD := build
JOBS := $(shell nproc)
IN_ENV := tools/env/in-env.sh
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=tools/cmake/mingw-w64.cmake > $(BUILD).configure.log || { cat $(BUILD).configure.log; exit 1; }
COMPILE := cmake --build $(BUILD) -j$(JOBS)

.PHONY: test run build bench

test:
	$(IN_ENV) bash -c '$(CONFIGURE) && $(COMPILE) && ctest --test-dir $(BUILD) -j$(JOBS) -LE benchmark --output-on-failure --timeout 600'

# Benchmarks print their figures; they run one at a time so they do not disturb each other.
bench:
	$(IN_ENV) bash -c '$(CONFIGURE) && $(COMPILE) && ctest --test-dir $(BUILD) -L benchmark -V'

build:
	$(IN_ENV) bash -c '$(CONFIGURE) && $(COMPILE)'

# Builds, then starts the program: on this machine's display when DISPLAY is set, else on the
# environment's virtual display, keeping a screenshot (see tools/run/larkdeck.sh).
run: build
	tools/run/larkdeck.sh
