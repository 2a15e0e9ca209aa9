# Fails a test whose interpreter is missing, saying so; see needs.py for everything else.
message(FATAL_ERROR "FAIL: this test cannot run, missing: ${MISSING}")
