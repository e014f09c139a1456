// A library of the right file name that lacks the Computer type.
namespace LibreHardwareMonitor.Altres
{
    public class Res
    {
    }
}
