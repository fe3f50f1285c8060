"""End-to-end test cases: each module has run(session) and is one CTest entry."""
