#!/usr/bin/env python3
"""The generator's checks of the catalogue table: the real table passes, and each kind of
mistake in a table is refused with a message that names it."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_catalogue as g  # noqa: E402

TABLE = os.path.join(ROOT, "veldo_rpc", "catalogue.table")

BASE = """
values bool int uint float QString
record r_t 1.0 = uint index, bool state
record s_t 1.0 = float a, uint b
dispatcher set_x (uint id) "out of range"
topic a r_t
for N = 0..1: topic x<N> r_t disp=set_x
topic p Primitive<int> sig=(int value)
client-slots set_a set_x set_x<0..1> set_p set_json_message_with_data
"""


def read(text):
    with tempfile.NamedTemporaryFile("w", suffix=".table", delete=False) as f:
        f.write(text)
    try:
        return g.read_table(f.name)
    finally:
        os.unlink(f.name)


class TableChecks(unittest.TestCase):
    def test_the_table_passes(self):
        cat = g.read_table(TABLE)
        self.assertEqual(len(cat.records), 46)
        self.assertEqual(sum(t.listenable for t in cat.topics.values()), 261)
        # The worker thread: 41 reader lists, 51 command signals.
        self.assertEqual(len(cat.worker_lists), 41)
        self.assertEqual(len(cat.worker_signals), 51)

    def test_worker_columns(self):
        cat = read(BASE + "worker-list one OneReader declare a p:storeP\n"
                          "worker-signal set_a_signal\nworker-signal x0_signal\n"
                          "worker-signal set_x_signal\n")
        self.assertEqual([i[:3] for i in cat.worker_lists[0].items], [["a", "store", "apply"], ["p", "storeP", None]])
        self.assertEqual([[p.name for p in i[3]] for i in cat.worker_lists[0].items], [["index", "state"], ["value"]])
        self.assertEqual([(w.slot, [p.normalized() for p in w.params]) for w in cat.worker_signals],
                         [("set_a", ["uint", "bool"]), ("set_x0", ["uint", "bool"]),
                          ("set_x", ["uint", "uint", "bool"])])

    def test_a_small_table_passes(self):
        cat = read(BASE)
        self.assertEqual([t.short for t in cat.topics.values()], ["a", "x0", "x1", "p"])
        self.assertEqual([p.source for p in cat.topics["a"].signal], ["index", "state"])

    def refused(self, text, words):
        with self.assertRaises(g.TableError) as caught:
            read(text)
        self.assertIn(words, str(caught.exception))

    def test_topic_twice(self):
        self.refused(BASE + "topic a r_t\n", "topic a twice")

    def test_unknown_payload(self):
        self.refused(BASE + "topic b q_t\n", "unknown payload type q_t")

    def test_field_type_not_a_value(self):
        self.refused(BASE + "record t_t 1.0 = double d\n", "not a catalogue value")

    def test_double_underscore(self):
        self.refused(BASE.replace("topic a r_t", "topic a__b r_t").replace("set_a ", "set_a__b "), "two underscores")

    def test_info_key_clash(self):
        self.refused(BASE + "topic a_info r_t pub=-\n", "clash")

    def test_parameter_without_field(self):
        self.refused(BASE + "topic b r_t sig=(uint index, bool state, int extra) pub=-\n", "carries no field")

    def test_field_twice(self):
        self.refused(BASE + "topic b r_t sig=(uint index, uint index) pub=-\n", "taken twice")

    def test_publisher_missing_from_slot_order(self):
        self.refused(BASE + "topic b r_t\n", "client-slots: missing ['set_b']")

    def test_unknown_dispatcher(self):
        self.refused(BASE + "topic b r_t disp=set_y pub=-\n", "unknown dispatcher")

    def test_dispatcher_publishers_differ(self):
        self.refused(BASE.replace("for N = 0..1: topic x<N> r_t disp=set_x",
                                  "topic x0 r_t disp=set_x\ntopic x1 s_t disp=set_x"), "differ")

    def test_alias_without_channel(self):
        self.refused(BASE + "alias 3 nothing\n", "no channel 3")

    def test_server_topic_unknown(self):
        self.refused(BASE + "server-topic q plain\n", "server-topic q")

    def test_worker_unknown_topic(self):
        self.refused(BASE + "worker-list one OneReader q\n", "q is no listenable topic")

    def test_worker_topic_stored_twice(self):
        self.refused(BASE + "worker-list one OneReader a\nworker-list two TwoReader a\n", "topic a stored twice")

    def test_worker_first_topic_without_apply(self):
        self.refused(BASE + "worker-list one OneReader a:store\n", "first topic needs an apply")

    def test_worker_after_unknown_topic(self):
        self.refused(BASE + "worker-list one OneReader after=p:watch(value) a\n", "after= names topic p")

    def test_worker_signal_without_slot(self):
        self.refused(BASE + "worker-signal set_q_signal\n", "no client slot set_q")

    def test_worker_signal_name(self):
        self.refused(BASE + "worker-signal set_a\n", "ends with _signal")

    def test_for_without_end(self):
        self.refused(BASE + "for N = 0..1\ntopic y<N> r_t\n", "for without end")


if __name__ == "__main__":
    unittest.main()
