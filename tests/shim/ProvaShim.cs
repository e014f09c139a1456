// Drives the shim as the C++ host does (the same command line, a buffer it owns) against
// the stand-in library. Argument: the folder of the stand-in LibreHardwareMonitorLib.dll;
// or "sense-tipus" and the folder of one that lacks the Computer type (a process of its
// own: an assembly of one name loads once per process).
using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

static class ProvaShim
{
    static int fallades, passades;
    static Type prova;

    static void Esperar<T>(string cas, T obtingut, T esperat)
    {
        if (Equals(obtingut, esperat))
        {
            ++passades;
            return;
        }
        ++fallades;
        Console.WriteLine("FALLA " + cas + ": obtingut «" + obtingut + "», esperat «" + esperat + "»");
    }

    // One command; the code and the reply text.
    static int Ordre(string ordre, string ruta, out string resposta, int capacitat = 1024)
    {
        IntPtr buffer = Marshal.AllocHGlobal(capacitat * 2);
        try
        {
            for (int i = 0; i < capacitat; ++i) Marshal.WriteInt16(buffer, i * 2, 'x');
            string argument = ordre + " " + buffer.ToInt64().ToString("x") + " " + capacitat + (ruta != null ? " " + ruta : "");
            int codi = Vardel.MonitorShim.Ordre(argument);
            resposta = Marshal.PtrToStringUni(buffer);
            return codi;
        }
        finally
        {
            Marshal.FreeHGlobal(buffer);
        }
    }

    static string Comptadors()
    {
        return (string)prova.GetMethod("Comptadors").Invoke(null, null);
    }

    static void Configurar(string maquina)
    {
        prova.GetMethod("Configurar").Invoke(null, new object[] { maquina });
    }

    static int Main(string[] args)
    {
        string resposta;
        if (args[0] == "sense-tipus")
        {
            string senseTipus = Path.GetFullPath(Path.Combine(args[1], "LibreHardwareMonitorLib.dll"));
            Esperar("sense el tipus", Ordre("obrir", senseTipus, out resposta), 1);
            Esperar("sense el tipus: motiu", resposta, "la biblioteca no té LibreHardwareMonitor.Hardware.Computer");
            Esperar("sense el tipus: segueix tancada", Ordre("llegir", null, out resposta), 1);
            Console.WriteLine(passades + " passed, " + fallades + " failed");
            return fallades == 0 ? 0 : 1;
        }
        string biblioteca = Path.GetFullPath(Path.Combine(args[0], "LibreHardwareMonitorLib.dll"));

        Esperar("sense biblioteca", Ordre("obrir", Path.GetFullPath(Path.Combine(args[0], "no_hi_es.dll")), out resposta), 1);
        Esperar("sense biblioteca: motiu", resposta, "no trobo LibreHardwareMonitorLib.dll");
        Esperar("ruta relativa", Ordre("obrir", "LibreHardwareMonitorLib.dll", out resposta), 1);
        Esperar("llegir sense obrir", Ordre("llegir", null, out resposta), 1);
        Esperar("llegir sense obrir: motiu", resposta, "biblioteca no oberta");
        Esperar("ordre mal formada", Vardel.MonitorShim.Ordre("llegir"), 1);
        Esperar("ordre desconeguda", Ordre("esborrar", null, out resposta), 1);

        Esperar("obrir", Ordre("obrir", biblioteca, out resposta), 0);
        prova = Assembly.LoadFrom(biblioteca).GetType("LibreHardwareMonitor.Hardware.Prova", true);
        Esperar("obrir dues vegades", Ordre("obrir", biblioteca, out resposta), 0);
        Esperar("oberta un cop, CPU i placa", Comptadors(), "obertures=1 tancaments=0 cpu=True placa=True updates=");

        string[,] casos = {
            { "package guanya a un core max mes calent", "Intel Core i7:CPU Package=61,Core Max=74,Core Average=55", "61\tCPU Package\tIntel Core i7" },
            { "sense package, core max", "CPU:Core Max=74,Core Average=80", "74\tCore Max\tCPU" },
            { "core average", "CPU:Core #1=90,Core Average=52.5", "52.5\tCore Average\tCPU" },
            { "placa base, el mes calent", "Placa;>Nuvoton:Temp #1=38,Temp #2=45", "45\tTemp #2\tNuvoton" },
            { "package sense valor", "CPU:CPU Package=,Core Max=70", "70\tCore Max\tCPU" },
            { "fora de rang", "CPU:CPU Package=127,CPU Package=0,Core Max=66", "66\tCore Max\tCPU" },
            { "extrems", "CPU:A=4.99,B=5,C=120.01;Placa:D=120", "120\tD\tPlaca" },
            { "noms sense majuscules", "CPU:cpu package=60, CPU Package =62", "62\tCPU Package\tCPU" },
            { "empat: el primer", "A:CPU Package=60;B:cpu package=60", "60\tCPU Package\tA" },
            { "altres tipus", "CPU:L|CPU Package=80,Core Max=50", "50\tCore Max\tCPU" },
            { "sensor que falla", "CPU:CPU Package=?,Core Max=71", "71\tCore Max\tCPU" },
            { "sub-item despres del seu", "CPU:Core Max=60;>Sub:CPU Package=58", "58\tCPU Package\tSub" },
            { "cap", "CPU", "" },
            { "cap plausible", "CPU:CPU Package=130,Core Max=", "" },
        };
        for (int i = 0; i < casos.GetLength(0); ++i)
        {
            Configurar(casos[i, 1]);
            Esperar(casos[i, 0] + ": passada", Ordre("actualitzar", null, out resposta), 0);
            Esperar(casos[i, 0] + ": codi", Ordre("llegir", null, out resposta), 0);
            Esperar(casos[i, 0], resposta, casos[i, 2]);
        }

        // An item whose Update() throws: the pass goes on to its sub-items and the others.
        Configurar("CPU!:CPU Package=65;>Sub:Temp=40;Placa:Temp=30");
        Esperar("update que falla: passada", Ordre("actualitzar", null, out resposta), 0);
        Ordre("actualitzar", null, out resposta);
        Esperar("update que falla: comptes", Comptadors(), "obertures=1 tancaments=0 cpu=True placa=True updates=2,2,2");
        Esperar("update que falla: lectura", Ordre("llegir", null, out resposta), 0);
        Esperar("update que falla: valor", resposta, "65\tCPU Package\tCPU");

        // The reply is cut to the buffer and always ended inside it.
        Configurar("CPU:CPU Package=61.25");
        Esperar("buffer curt: codi", Ordre("llegir", null, out resposta, 6), 0);
        Esperar("buffer curt", resposta, "61.25");
        Configurar("CPU:CPU Package=61.26");
        Ordre("llegir", null, out resposta);
        Esperar("valor exacte del float", resposta, ((double)61.26f).ToString("R", System.Globalization.CultureInfo.InvariantCulture) + "\tCPU Package\tCPU");

        Esperar("tancar", Ordre("tancar", null, out resposta), 0);
        Esperar("llegir tancat", Ordre("llegir", null, out resposta), 1);
        Esperar("passada tancat", Ordre("actualitzar", null, out resposta), 0);
        Esperar("tancar dos cops", Ordre("tancar", null, out resposta), 0);
        Esperar("tancada un cop", Comptadors().Substring(0, 25), "obertures=1 tancaments=1 ");
        Esperar("reobrir", Ordre("obrir", biblioteca, out resposta), 0);
        Esperar("reoberta", Comptadors().Substring(0, 25), "obertures=2 tancaments=1 ");

        Console.WriteLine(passades + " passed, " + fallades + " failed");
        return fallades == 0 ? 0 : 1;
    }
}
