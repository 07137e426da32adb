#!/usr/bin/env python3
"""A laser range finder service: its interface, M_LaserRangeFinder's, derives
from M_Sensor's, so one handler answers the inherited sensor command
CmdIsSensorAlive and the range finder's own CmdSingleFireLaser. It serves
until a client has come and gone (or --seconds pass)."""

import vantrelpython as vp
from support import command_line, run, serve_until_client_gone

MODULE = "M_LaserRangeFinder"


class RangeFinder(vp.M_LaserRangeFinder_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.shots = 0
        self.called = False

    def log(self, text):
        info = vp.quarnix_actors_CallbackInfo.current()
        print(f"service: {info.operationName} from '{info.clientName}': {text}", flush=True)
        self.called = True

    # -- inherited from M_Sensor_IService, answered with an M_Sensor report ----

    def CmdIsSensorAlive(self):
        status = vp.M_Sensor_SensorStatusType()
        status.ActivePreset = vp.std_vector_string(["near"])
        self.log("alive, sending the sensor status")
        self.endpoint.send().ReportSensorStatus(status, False)

    # -- M_LaserRangeFinder's own, answered with its own report ----------------

    def CmdSingleFireLaser(self):
        self.shots += 1
        status = vp.M_LaserRangeFinder_LrfStatusType()
        # Enumerations are ints; fromString gives the value of a name.
        status.State = vp.M_LaserRangeFinder_LrfState_fromString("Firing_Single_Pulse_Mode")
        status.LaserFireCountTotal = vp.std_vector_uint64_t([self.shots])
        self.log(f"shot {self.shots}, sending the range finder status")
        self.endpoint.send().ReportLrfStatus(status, False)

    # Every other operation keeps the base implementation, which does nothing.


def main():
    args = command_line(__doc__, name="lrf1", seconds=60.0, seconds_help="longest time it serves")

    finder = RangeFinder()  # kept by the program: the endpoint does not keep its handler alive
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    finder.endpoint = vp.M_LaserRangeFinder_Service.create(session, args.name, finder)
    print(f"service: '{args.name}' is up on domain {args.domain}", flush=True)
    serve_until_client_gone(session, MODULE, finder, args)


if __name__ == "__main__":
    run(main, "service", stopped=0)
