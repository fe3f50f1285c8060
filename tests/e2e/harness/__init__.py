"""End-to-end test harness: the real application under Xvfb against a stand-in service."""
