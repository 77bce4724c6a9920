import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import door_harness  # noqa: E402


def pytest_collection_finish(session):
    # A run that finds nothing to run must not pass for a run that passed.
    if not session.items:
        raise pytest.UsageError("no end-to-end tests were collected")


@pytest.fixture(scope="session")
def answers():
    return door_harness.question_answers(door_harness.SHIPPED)


@pytest.fixture
def door_dir(tmp_path):
    return door_harness.install(str(tmp_path / "door"))
