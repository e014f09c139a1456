// The shim between Vardel's C++ runtime host and Libre Hardware Monitor's library. The
// host calls Ordre(string) by name; the command line and the reply buffer are described
// in plataforma/pont_clr.h. The library is reached through reflection only, by the names
// it publishes, so no build of it is needed to build this.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Vardel
{
    public static class MonitorShim
    {
        const int Fet = 0;
        const int Fallat = 1;
        const double Minima = 5.0;
        const double Maxima = 120.0;

        // The open Computer, kept for the life of the process until "tancar". The host
        // serialises its calls; the lock guards against any other caller.
        static readonly object Bloqueig = new object();
        static object computer;

        public static int Ordre(string argument)
        {
            IntPtr buffer = IntPtr.Zero;
            int capacitat = 0;
            try
            {
                string[] parts = (argument ?? "").Split(new[] { ' ' }, 4);
                if (parts.Length < 3) return Fallat;
                buffer = new IntPtr(long.Parse(parts[1], NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture));
                capacitat = int.Parse(parts[2], NumberStyles.None, CultureInfo.InvariantCulture);
                if (buffer == IntPtr.Zero || capacitat < 1) return Fallat;
                string resposta;
                int codi;
                lock (Bloqueig)
                {
                    codi = Executar(parts[0], parts.Length > 3 ? parts[3] : "", out resposta);
                }
                Escriure(buffer, capacitat, resposta);
                return codi;
            }
            catch (Exception e)
            {
                if (buffer != IntPtr.Zero && capacitat > 0) Escriure(buffer, capacitat, Motiu(e));
                return Fallat;
            }
        }

        static int Executar(string ordre, string ruta, out string resposta)
        {
            resposta = "";
            switch (ordre)
            {
                case "obrir":
                    return Obrir(ruta, out resposta);
                case "actualitzar":
                    if (computer != null) Passada(computer);
                    return Fet;
                case "llegir":
                    if (computer == null)
                    {
                        resposta = "biblioteca no oberta";
                        return Fallat;
                    }
                    resposta = Llegir(computer);
                    return Fet;
                case "tancar":
                    Tancar();
                    return Fet;
                default:
                    resposta = "ordre desconeguda: " + ordre;
                    return Fallat;
            }
        }

        static int Obrir(string ruta, out string resposta)
        {
            resposta = "";
            if (computer != null) return Fet;
            if (ruta.Length == 0 || !Path.IsPathRooted(ruta) || !File.Exists(ruta))
            {
                resposta = "no trobo LibreHardwareMonitorLib.dll";
                return Fallat;
            }
            // By full path, so that its own dependencies resolve from its folder.
            Assembly biblioteca = Assembly.LoadFrom(ruta);
            Type tipus = biblioteca.GetType("LibreHardwareMonitor.Hardware.Computer", false);
            if (tipus == null)
            {
                resposta = "la biblioteca no té LibreHardwareMonitor.Hardware.Computer";
                return Fallat;
            }
            object nou = Activator.CreateInstance(tipus);
            Assignar(nou, "IsCpuEnabled", true);
            try
            {
                Assignar(nou, "IsMotherboardEnabled", true);
            }
            catch (Exception)
            {
            }
            Cridar(nou, "Open");
            computer = nou;
            return Fet;
        }

        static void Tancar()
        {
            object vell = computer;
            computer = null;
            if (vell == null) return;
            try
            {
                Cridar(vell, "Close");
            }
            catch (Exception)
            {
            }
        }

        // Update() on every hardware item and then on each of its sub-items; one that
        // fails is skipped.
        static void Passada(object comp)
        {
            foreach (object item in Llista(Valor(comp, "Hardware")))
            {
                try
                {
                    Cridar(item, "Update");
                }
                catch (Exception)
                {
                }
                IEnumerable subs;
                try
                {
                    subs = Llista(Valor(item, "SubHardware"));
                }
                catch (Exception)
                {
                    continue;
                }
                foreach (object sub in subs)
                {
                    try
                    {
                        Cridar(sub, "Update");
                    }
                    catch (Exception)
                    {
                    }
                }
            }
        }

        class Candidat
        {
            public string Nom;
            public double Valor;
            public string Maquinari;
        }

        static string Llegir(object comp)
        {
            var candidats = new List<Candidat>();
            foreach (object item in Llista(Valor(comp, "Hardware")))
            {
                Recollir(item, candidats);
                foreach (object sub in Llista(Valor(item, "SubHardware"))) Recollir(sub, candidats);
            }
            Candidat triat = null;
            foreach (string preferit in new[] { "CPU Package", "Core Max", "Core Average" })
            {
                triat = MesCalent(candidats, preferit);
                if (triat != null) break;
            }
            if (triat == null) triat = MesCalent(candidats, null);
            if (triat == null) return "";
            return triat.Valor.ToString("R", CultureInfo.InvariantCulture) + "\t" + Net(triat.Nom) + "\t" +
                   Net(triat.Maquinari);
        }

        static void Recollir(object maquinari, List<Candidat> candidats)
        {
            string nomMaquinari = Convert.ToString(Valor(maquinari, "Name"), CultureInfo.InvariantCulture) ?? "";
            foreach (object sensor in Llista(Valor(maquinari, "Sensors")))
            {
                try
                {
                    object tipus = Valor(sensor, "SensorType");
                    if (tipus == null || tipus.ToString() != "Temperature") continue;
                    object valor = Valor(sensor, "Value");
                    if (valor == null) continue;
                    double graus = Convert.ToDouble(valor, CultureInfo.InvariantCulture);
                    if (double.IsNaN(graus) || graus < Minima || graus > Maxima) continue;
                    string nom = Convert.ToString(Valor(sensor, "Name"), CultureInfo.InvariantCulture) ?? "";
                    candidats.Add(new Candidat { Nom = nom.Trim(), Valor = graus, Maquinari = nomMaquinari });
                }
                catch (Exception)
                {
                    // A sensor that fails to answer is skipped.
                }
            }
        }

        // The hottest of those named `nom` (any name when null); of equal values the first.
        static Candidat MesCalent(List<Candidat> candidats, string nom)
        {
            Candidat millor = null;
            foreach (Candidat c in candidats)
            {
                if (nom != null && !string.Equals(c.Nom, nom, StringComparison.OrdinalIgnoreCase)) continue;
                if (millor == null || c.Valor > millor.Valor) millor = c;
            }
            return millor;
        }

        // The members are looked up on the object's class and then on its interfaces, as
        // the library may implement them either way.
        static PropertyInfo Propietat(object objecte, string nom)
        {
            Type tipus = objecte.GetType();
            PropertyInfo p = tipus.GetProperty(nom, BindingFlags.Public | BindingFlags.Instance);
            if (p != null) return p;
            foreach (Type i in tipus.GetInterfaces())
            {
                p = i.GetProperty(nom);
                if (p != null) return p;
            }
            throw new MissingMemberException(tipus.FullName, nom);
        }

        static object Valor(object objecte, string nom)
        {
            return Desembolicar(() => Propietat(objecte, nom).GetValue(objecte, null));
        }

        static void Assignar(object objecte, string nom, object valor)
        {
            Desembolicar(() =>
            {
                Propietat(objecte, nom).SetValue(objecte, valor, null);
                return null;
            });
        }

        static void Cridar(object objecte, string nom)
        {
            Type tipus = objecte.GetType();
            MethodInfo m = tipus.GetMethod(nom, BindingFlags.Public | BindingFlags.Instance, null, Type.EmptyTypes, null);
            if (m == null)
            {
                foreach (Type i in tipus.GetInterfaces())
                {
                    m = i.GetMethod(nom, Type.EmptyTypes);
                    if (m != null) break;
                }
            }
            if (m == null) throw new MissingMethodException(tipus.FullName, nom);
            Desembolicar(() => m.Invoke(objecte, null));
        }

        // The library's own exception, not reflection's wrapper around it.
        static object Desembolicar(Func<object> accio)
        {
            try
            {
                return accio();
            }
            catch (TargetInvocationException e)
            {
                if (e.InnerException != null) throw e.InnerException;
                throw;
            }
        }

        static IEnumerable Llista(object valor)
        {
            return valor as IEnumerable ?? new object[0];
        }

        // Tabs and line ends would break the reply's fields.
        static string Net(string text)
        {
            var sortida = new System.Text.StringBuilder(text.Length);
            foreach (char c in text) sortida.Append(char.IsControl(c) ? ' ' : c);
            return sortida.ToString();
        }

        static string Motiu(Exception e)
        {
            string text = e.Message;
            return string.IsNullOrEmpty(text) ? e.GetType().Name : text;
        }

        // The reply, cut to the buffer and always ended by a NUL.
        static void Escriure(IntPtr buffer, int capacitat, string text)
        {
            text = text ?? "";
            if (text.Length > capacitat - 1) text = text.Substring(0, capacitat - 1);
            char[] caracters = (text + "\0").ToCharArray();
            Marshal.Copy(caracters, 0, buffer, caracters.Length);
        }
    }
}
